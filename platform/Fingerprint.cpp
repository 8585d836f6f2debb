/*
 * Feeds bytes piece by piece into one XXH3 state, held from construction to destruction; how the
 * bytes are split over the calls does not change the result.
 */
#include "platform/Fingerprint.h"

#include <xxhash.h>

#include <new>

namespace tagablage {

FingerprintStream::FingerprintStream() : state_(XXH3_createState()) {
    if (!state_) throw std::bad_alloc();
    XXH3_128bits_reset(static_cast<XXH3_state_t*>(state_));
}

FingerprintStream::~FingerprintStream() { XXH3_freeState(static_cast<XXH3_state_t*>(state_)); }

void FingerprintStream::Add(const void* bytes, std::size_t n) {
    XXH3_128bits_update(static_cast<XXH3_state_t*>(state_), bytes, n);
}

// The digest leaves the state as it is, so more bytes may still be added afterwards.
Fingerprint FingerprintStream::Result() const {
    const XXH128_hash_t h = XXH3_128bits_digest(static_cast<const XXH3_state_t*>(state_));
    return Fingerprint{h.low64, h.high64};
}

}  // namespace tagablage
