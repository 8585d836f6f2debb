// What a card holds, found by one listing of each folder and no read of a
// file: the photos a run walks (and the room they take), and every file
// that stays on the card because the photo name rule does not take it,
// wherever on the card it is. The user asks one question of a card, may I
// format it now?, and a video outside DCIM is as lost as one inside it.
#pragma once

#include <cstdint>

#include "engine/LeftOnCard.h"
#include "engine/PhotoScan.h"
#include "engine/RoomNeeded.h"
#include "platform/FileServices.h"

namespace tagablage {

struct CardSurveyed {
    RoomAsked photos;              // the photos below the photo folder
    LeftOnCardCounts inPhotos;     // files that stay, below the photo folder
    LeftOnCardCounts elsewhere;    // files that stay, on the rest of the card
    std::uint32_t leftOutInPhotos = 0;
    std::uint32_t leftOutElsewhere = 0;
    bool whole = true;  // every folder walked to its end: not cut short, the card still there

    LeftOnCardCounts All() const {
        LeftOnCardCounts all = inPhotos;
        all.Add(elsewhere);
        return all;
    }
};

// Told what the survey meets, and asked whether to go on.
class CardSurveyHost {
public:
    virtual ~CardSurveyHost() = default;
    virtual bool StopRequested() const { return false; }
    virtual void EntryListed() {}
    virtual void LeftOnCard(const LeftOnCardReport& report) {}
    // An entry that could not be looked at (see LeftOutReason).
    virtual void LeftOut(const LeftOutReport& report) {}
};

enum class SurveyReach {
    WholeCard,     // the photo folder too: before a run, for its confirmation and its room
    OutsidePhotos  // only what a walk of the photo folder does not meet
};

// Walks the card from `cardRoot` with the photo walk's rules (no link
// followed, no other file system entered). Photos count only below
// `photoFolder`, which may be the card itself; elsewhere a photo's name is
// one more image that stays. `block`: the destination's block size for
// the photos' room (0: sizes as they are; photos are looked at only where
// they are counted). `host` may be null.
CardSurveyed SurveyCard(FileReader& files, const DrivePlace& cardRoot, const DrivePlace& photoFolder,
                        SurveyReach reach, std::uint64_t block, CardSurveyHost* host = nullptr);

}  // namespace tagablage
