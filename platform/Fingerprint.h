// The fingerprint of a photo's bytes, taken as they pass: what a copy and
// the card check compare instead of holding two files side by side.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tagablage {

// XXH3 with 128 bits: it hashes at memory speed, far faster than any card
// or disk, and 128 bits make two different photos with one fingerprint
// vanishingly unlikely. Not a defence against someone forging a file, which
// is not what a copy is checked for.
struct Fingerprint {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const Fingerprint&) const = default;
};

// The fingerprint of bytes handed over in order.
class FingerprintStream {
public:
    FingerprintStream();
    ~FingerprintStream();
    FingerprintStream(const FingerprintStream&) = delete;
    FingerprintStream& operator=(const FingerprintStream&) = delete;

    void Add(const void* bytes, std::size_t n);
    Fingerprint Result() const;

private:
    void* state_;  // XXH3_state_t, kept out of this header
};

}  // namespace tagablage
