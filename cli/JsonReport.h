// What a run of tagablage-cli did, as one JSON document for scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/CardCheck.h"
#include "engine/PhotoScan.h"

namespace tagablage::cli {

// The files left on the card that a document names one by one; the rest it
// counts, so that a card of a million such files makes no document of
// hundreds of megabytes.
inline constexpr std::size_t kListedOnCard = 1000;

struct RunSummary {
    enum class End { Complete, Interrupted, SourceGone, DestinationFault };

    struct Failure {
        std::string source, target;  // real paths
        int code = 0;                // the system's error number; 0 when there is none
        std::string reason;          // in the user's language
    };
    struct Skipped {
        std::string path;  // real path; a folder ends with "/"
        LeftOutReason kind = LeftOutReason::Unreadable;
        std::string reason;  // Unreadable: the system's words
    };
    struct CardFile {
        std::string path;  // real path
        CardFileKind kind = CardFileKind::Other;
    };
    struct Planned {
        std::string source, target;  // real paths
        bool present = false;        // already there: nothing to copy
    };

    bool dryRun = false;
    End end = End::Complete;
    int faultCode = 0;        // DestinationFault: why
    std::string faultReason;  // DestinationFault: the system's words
    ScanCounts counts;
    std::vector<Failure> failed;
    std::vector<Skipped> leftOut;
    std::vector<CardFile> leftOnCard;  // files the photo name rule does not take: the first kListedOnCard
    std::uint32_t leftOnCardNotListed = 0;  // and how many more there are
    std::vector<Planned> planned;      // dry run only
};

// What a card check found.
struct CheckSummary {
    enum class End { Complete, Interrupted, SourceGone };

    struct Photo {
        std::string source, target;  // real paths
        int code = 0;                // unreadable: the system's error number
        std::string reason;          // unreadable: in the user's language
    };

    End end = End::Complete;
    CardVerdict verdict = CardVerdict::PhotosNotSafe;
    CheckCounts counts;
    std::vector<Photo> missing, different, unreadable;
    std::vector<RunSummary::Skipped> leftOut;
    std::vector<RunSummary::CardFile> leftOnCard;  // the first kListedOnCard
    std::uint32_t leftOnCardNotListed = 0;
};

// The document, ending with a newline. Always valid UTF-8: a name that is
// not keeps a readable form with U+FFFD for each stray byte, and its exact
// bytes in hex beside it (key + "Bytes").
std::string JsonDocument(const RunSummary& summary);

}  // namespace tagablage::cli

namespace tagablage::cli {

// The card check's document, ending with a newline; names as in JsonDocument.
std::string JsonCheckDocument(const CheckSummary& summary);

}  // namespace tagablage::cli
