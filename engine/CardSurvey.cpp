/*
 * Walks a card once and sums up what it meets. CardWalk drives a visitor, which takes in the
 * photos below the photo folder, sorts the files that stay into counts inside and outside that
 * folder, and passes findings on to the host if there is one. The visitor holds the sums and the
 * stop flag for a single walk.
 */
#include "engine/CardSurvey.h"

#include <optional>

#include "engine/CardWalk.h"
#include "platform/ErrorText.h"

namespace tagablage {

namespace {

class SurveyVisitor : public CardWalkVisitor {
public:
    SurveyVisitor(FileReader& files, const DrivePlace& photoFolder, SurveyReach reach,
                  std::optional<std::uint64_t> block, CardSurveyHost* host)
        : files_(files), photoFolder_(photoFolder), reach_(reach), block_(block), host_(host) {}

    void EntryListed() override {
        if (host_) host_->EntryListed();
    }
    bool Enters(const DrivePlace& folder) override {
        // CardWalk asks this for sub-folders only, not for the root it starts from. Refusing the
        // photo folder itself is enough to keep out everything below it.
        return reach_ == SurveyReach::WholeCard || !(folder == photoFolder_);
    }
    void Photo(const DrivePlace& folder, const std::string& name) override {
        if (!folder.Within(photoFolder_)) {
            // Not where photos are filed from: it stays like any other image.
            Stays(folder, name);
            return;
        }
        // Tests whether a block size was given, not its value: a block of 0 still asks for the
        // room.
        if (block_)
            found_.photos.Add(files_, folder.File(name), *block_);
        else
            ++found_.photos.photos;
    }
    void OtherFile(const DrivePlace& folder, const FolderEntry& entry) override { Stays(folder, entry.name); }
    void LeftOut(const DrivePlace& path, LeftOutReason reason, int error) override {
        if (path.Within(photoFolder_)) return;
        ++found_.leftOutElsewhere;
        if (!host_) return;
        LeftOutReport report;
        report.path = path;
        report.reason = reason;
        if (error != 0) report.error = ErrorText(error);
        host_->LeftOut(report);
    }
    bool WalkEnded() override {
        // Once true it stays true and the host is not asked again. CardWalk asks after each entry
        // on every level, so the outer folders end too.
        stopped_ = stopped_ || (host_ && host_->StopRequested());
        return stopped_;
    }

    CardSurveyed& Found() { return found_; }
    bool Stopped() const { return stopped_; }

private:
    void Stays(const DrivePlace& folder, const std::string& name) {
        LeftOnCardCounts& counts = folder.Within(photoFolder_) ? found_.inPhotos : found_.elsewhere;
        // A by-product gives no kind, so it is neither counted nor told to the host.
        const std::optional<CardFileKind> kind = counts.AddFile(folder, name);
        if (kind && host_) host_->LeftOnCard(LeftOnCardReport{folder.File(name), *kind});
    }

    FileReader& files_;
    DrivePlace photoFolder_;
    SurveyReach reach_;
    std::optional<std::uint64_t> block_;
    CardSurveyHost* host_;
    CardSurveyed found_;
    bool stopped_ = false;
};

}  // namespace

CardSurveyed SurveyCard(FileReader& files, const DrivePlace& cardRoot, const DrivePlace& photoFolder,
                        SurveyReach reach, std::optional<std::uint64_t> block, CardSurveyHost* host) {
    SurveyVisitor visitor(files, photoFolder, reach, block, host);
    CardSurveyed& found = visitor.Found();
    // A card without a photo folder of its own is walked for its photos
    // from its root: nothing is left for a survey of the rest.
    if (reach == SurveyReach::OutsidePhotos && photoFolder == cardRoot) return found;
    CardWalk walk(files, visitor);
    walk.Walk(cardRoot);
    found.whole = !walk.SourceGone() && !visitor.Stopped();
    // `found` refers into the visitor; returning by value copies it before the visitor is
    // destroyed.
    return found;
}

}  // namespace tagablage
