// What a card holds, found by one listing of each folder and no read of a
// file: the photos a run walks (and the room they take), and every file
// that stays on the card because the photo name rule does not take it,
// wherever on the card it is. The user asks one question of a card, may I
// format it now?, and a video outside DCIM is as lost as one inside it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/LeftOnCard.h"
#include "engine/PhotoScan.h"
#include "engine/RoomNeeded.h"
#include "platform/FileServices.h"

namespace tagablage {

struct CardSurveyed {
    RoomAsked photos;            // the photos below the photo folder
    LeftOnCardCounts inPhotos;   // files that stay, below the photo folder
    LeftOnCardCounts elsewhere;  // files that stay, on the rest of the card
    // Entries of the rest of the card that could not be looked at; those
    // below the photo folder a walk of it tells.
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
    // An entry outside the photo folder that could not be looked at (see
    // LeftOutReason).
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
// the photos' room, each photo looked at once (0: sizes as they are);
// nothing: the room is not asked, and the photos are only counted. `host`
// may be null.
CardSurveyed SurveyCard(FileReader& files, const DrivePlace& cardRoot, const DrivePlace& photoFolder,
                        SurveyReach reach, std::optional<std::uint64_t> block, CardSurveyHost* host = nullptr);

// Before a walk of the photo folder, the rest of the card, as a run and a
// check walk it: what it meets goes to `host` (a ScanHost or a CheckHost)
// as the photo walk's own findings do, the entries left out counted in
// `leftOut`; `stop` says when the user asked to stop.
template <class Host>
CardSurveyed SurveyRestOfCard(FileReader& files, const DrivePlace& cardRoot, const DrivePlace& photoFolder,
                              Host& host, std::uint32_t& leftOut, std::function<bool()> stop) {
    class Relay : public CardSurveyHost {
    public:
        Relay(Host& host, std::uint32_t& leftOut, std::function<bool()> stop)
            : host_(host), leftOut_(leftOut), stop_(std::move(stop)) {}
        bool StopRequested() const override { return stop_(); }
        void EntryListed() override { host_.EntryListed(); }
        void LeftOnCard(const LeftOnCardReport& report) override { host_.LeftOnCard(report); }
        void LeftOut(const LeftOutReport& report) override {
            ++leftOut_;
            host_.LeftOut(report);
        }

    private:
        Host& host_;
        std::uint32_t& leftOut_;
        std::function<bool()> stop_;
    };
    Relay relay(host, leftOut, std::move(stop));
    return SurveyCard(files, cardRoot, photoFolder, SurveyReach::OutsidePhotos, std::nullopt, &relay);
}

}  // namespace tagablage
