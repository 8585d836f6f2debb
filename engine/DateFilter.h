// Which capture days a copy run takes.
#pragma once

#include <optional>

#include "engine/CaptureDay.h"

namespace tagablage {

// Bounds that apply when set: from (inclusive), to (inclusive) and one day
// only. A photo without a known day passes every filter, so that nothing
// whose date cannot be read is left behind on the card.
class DateFilter {
public:
    void SetFrom(std::optional<CaptureDay> day) { from_ = std::move(day); }
    void SetTo(std::optional<CaptureDay> day) { to_ = std::move(day); }
    void SetOnly(std::optional<CaptureDay> day) { only_ = std::move(day); }
    const std::optional<CaptureDay>& From() const { return from_; }
    const std::optional<CaptureDay>& To() const { return to_; }
    const std::optional<CaptureDay>& Only() const { return only_; }

    bool Passes(const CaptureDay& day) const;
    // From and to both set, and from after to: no day can pass.
    bool Inverted() const { return from_ && to_ && *from_ > *to_; }

private:
    std::optional<CaptureDay> from_;
    std::optional<CaptureDay> to_;
    std::optional<CaptureDay> only_;
};

}  // namespace tagablage
