/*
 * Lets an unknown day through before any comparison, then refuses at the first set bound it
 * breaks.
 */
#include "engine/DateFilter.h"

namespace tagablage {

bool DateFilter::Passes(const CaptureDay& day) const {
    if (!day.Known()) return true;
    if (from_ && day < *from_) return false;
    if (to_ && day > *to_) return false;
    if (only_ && day != *only_) return false;
    return true;
}

}  // namespace tagablage
