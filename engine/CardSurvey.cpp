#include "engine/CardSurvey.h"

#include <optional>

#include "engine/CardWalk.h"
#include "platform/ErrorText.h"

namespace tagablage {

namespace {

class SurveyVisitor : public CardWalkVisitor {
public:
    SurveyVisitor(FileReader& files, const DrivePlace& photoFolder, SurveyReach reach, std::uint64_t block,
                  CardSurveyHost* host)
        : files_(files), photoFolder_(photoFolder), reach_(reach), block_(block), host_(host) {}

    void EntryListed() override {
        if (host_) host_->EntryListed();
    }
    bool Enters(const DrivePlace& folder) override {
        return reach_ == SurveyReach::WholeCard || !(folder == photoFolder_);
    }
    void Photo(const DrivePlace& folder, const std::string& name) override {
        if (!folder.Within(photoFolder_)) {
            // Not where photos are filed from: it stays like any other image.
            if (const std::optional<CardFileKind> kind = KindOfCardFile(folder, name)) Stays(folder, name, *kind);
            return;
        }
        if (const std::optional<FileInfo> info = files_.GetFileInfo(folder.File(name)))
            found_.photos.bytes += InBlocks(info->size, block_);
        ++found_.photos.photos;
    }
    void OtherFile(const DrivePlace& folder, const FolderEntry& entry) override {
        if (const std::optional<CardFileKind> kind = KindOfCardFile(folder, entry.name))
            Stays(folder, entry.name, *kind);
    }
    void LeftOut(const DrivePlace& path, LeftOutReason reason, int error) override {
        ++(path.Within(photoFolder_) ? found_.leftOutInPhotos : found_.leftOutElsewhere);
        if (!host_) return;
        LeftOutReport report;
        report.path = path;
        report.reason = reason;
        if (error != 0) report.error = ErrorText(error);
        host_->LeftOut(report);
    }
    bool WalkEnded() override {
        stopped_ = stopped_ || (host_ && host_->StopRequested());
        return stopped_;
    }

    CardSurveyed& Found() { return found_; }
    bool Stopped() const { return stopped_; }

private:
    void Stays(const DrivePlace& folder, const std::string& name, CardFileKind kind) {
        (folder.Within(photoFolder_) ? found_.inPhotos : found_.elsewhere).Add(kind, folder);
        if (host_) host_->LeftOnCard(LeftOnCardReport{folder.File(name), kind});
    }

    FileReader& files_;
    DrivePlace photoFolder_;
    SurveyReach reach_;
    std::uint64_t block_;
    CardSurveyHost* host_;
    CardSurveyed found_;
    bool stopped_ = false;
};

}  // namespace

CardSurveyed SurveyCard(FileReader& files, const DrivePlace& cardRoot, const DrivePlace& photoFolder,
                        SurveyReach reach, std::uint64_t block, CardSurveyHost* host) {
    SurveyVisitor visitor(files, photoFolder, reach, block, host);
    CardSurveyed& found = visitor.Found();
    // A card without a photo folder of its own is walked for its photos
    // from its root: nothing is left for a survey of the rest.
    if (reach == SurveyReach::OutsidePhotos && photoFolder == cardRoot) return found;
    CardWalk walk(files, visitor);
    walk.Walk(cardRoot);
    found.whole = !walk.SourceGone() && !visitor.Stopped();
    return found;
}

}  // namespace tagablage
