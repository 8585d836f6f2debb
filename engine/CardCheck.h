// The card check: may this card be formatted now? For each photo of the
// card that passes the date filter, looks in the day folder a run would
// file it into for a file of its name (or NAME_n) that holds exactly its
// bytes. Trusts no size, time or first bytes: every candidate of the
// photo's size is read whole, beside the card, and compared by a 128-bit
// hash of all its bytes. Writes nothing anywhere.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/CaptureDate.h"
#include "engine/CaptureDay.h"
#include "engine/DateFilter.h"
#include "engine/PhotoScan.h"
#include "platform/FileServices.h"

namespace tagablage {

enum class CheckOutcome {
    Safe,         // a file in the destination holds exactly the photo's bytes
    Missing,      // no file of its name in its day folder
    Different,    // files of its name, none with its bytes
    Unreadable,   // the photo or a file that may hold it could not be read whole
    FilteredOut,  // excluded by the date filter; not counted
};

// Why a photo whose only file of its size in the day folder is the card's
// own (reached through a link or a mount of the card) is not safe.
inline constexpr const char* kCardsOwnFileText =
    "dieselbe Datei wie auf der Karte (Verknüpfung oder eingehängter Ordner), keine eigene Kopie im Ziel";

struct CheckReport {
    DrivePlace source;  // the photo
    // Safe: the file that holds its bytes; Unreadable: the file or folder
    // that could not be read; otherwise the name looked at in its day folder.
    DrivePlace target;
    CheckOutcome outcome = CheckOutcome::Missing;
    CaptureDay day;
    DateOutcome dateOutcome = DateOutcome::NoDate;
    std::string error;  // Unreadable: why, in the system's words; Different: why, where there is more to say
    int errorCode = 0;
};

// photos = safe + missing + different + unreadable.
struct CheckCounts {
    std::uint32_t photos = 0;  // passed the filter
    std::uint32_t safe = 0;
    std::uint32_t missing = 0;
    std::uint32_t different = 0;
    std::uint32_t unreadable = 0;
    std::uint32_t leftOut = 0;        // entries of the card left out, as in a run
    std::uint32_t outsidePeriod = 0;  // photos the date filter kept out: not looked at
    // The files of the whole card that the photo name rule does not take:
    // no run copies them, so they are only on the card.
    LeftOnCardCounts leftOnCard;
};

// The answer to "may I format this card now?".
enum class CardVerdict {
    Safe,              // every photo proven in the destination, nothing else only on the card
    PhotosNotSafe,     // a photo not proven, or not looked at (left out, outside the period, the walk cut short)
    OthersOnlyOnCard,  // every photo proven, but other files the camera made are only on the card
};

// What the check tells its surroundings, and asks them. The names are those
// of ScanHost, so that one front end can serve both.
class CheckHost {
public:
    virtual ~CheckHost() = default;
    virtual bool CancelRequested() const = 0;
    virtual void EntryListed() {}
    // Every photo that reached the date filter, once its outcome is known.
    virtual void PhotoChecked(const CheckReport& report) {}
    virtual void LeftOut(const LeftOutReport& report) {}
    // A file that no run copies, so it is only on the card.
    virtual void LeftOnCard(const LeftOnCardReport& report) {}
};

class CardCheck {
public:
    // Looks where a run with `setup` would have filed each photo (a dry
    // run or not).
    CardCheck(FileReader& platform, CheckHost& host, CaptureDateContext& reader, RunSetup setup);
    ~CardCheck();

    // Checks every photo below `folder`, and counts the files there that
    // no run copies.
    void CheckFolder(const DrivePlace& folder);
    // The whole card: counts what lies outside `photoFolder` that no run
    // copies (and the entries it could not look at), then
    // CheckFolder(photoFolder). `photoFolder` may be the card itself.
    void CheckCard(const DrivePlace& cardRoot, const DrivePlace& photoFolder);

    const CheckCounts& Counts() const { return counts_; }
    // The card could no longer be read: photos were passed over.
    bool SourceGone() const { return sourceGone_; }
    bool Cancelled() const { return cancelled_; }
    // Every photo of the card proven in the destination, nothing left out,
    // none kept out by the date filter, the walk not cut short.
    bool PhotosSafe() const;
    CardVerdict Verdict() const;
    // The card may be formatted: nothing on it is only there.
    bool AllSafe() const { return Verdict() == CardVerdict::Safe; }

    class Reader;  // reads and hashes the destination's files on a thread of its own

private:
    // Day folder of the destination: its files by the photo name each may
    // be a copy of (its own, folded, and NAME.EXT for a NAME_n.EXT).
    struct DayFolder {
        int error = 0;  // why it could not be listed whole; 0 also when it does not exist
        std::map<std::string, std::vector<std::pair<int, std::string>>> byPhotoName;
    };
    const DayFolder& Folder(const DrivePlace& folder);
    void CheckPhoto(const DrivePlace& folder, const std::string& name);
    void Finish(CheckReport& report);

    FileReader& platform_;
    CheckHost& host_;
    CaptureDateContext& reader_;
    CheckCounts counts_;
    bool sourceGone_ = false;
    bool cancelled_ = false;
    DrivePlace root_;
    const RunSetup setup_;
    std::map<DrivePlace, DayFolder> folders_;
    std::unique_ptr<Reader> destinationReader_;
};

}  // namespace tagablage
