// The command line of tagablage-cli.
#pragma once

#include <optional>
#include <string>

#include "engine/CaptureDay.h"

namespace tagablage::cli {

struct Options {
    std::optional<CaptureDay> from;
    std::optional<CaptureDay> to;
    bool today = false;
    bool dryRun = false;
    bool noVerify = false;  // copies named without being read back from the disk
    bool verbose = false;  // each photo's capture day, or why it has none
    bool quiet = false;    // no counts, no listing, no progress; problems still on standard error
    bool json = false;     // one JSON document on standard output instead of the text
    bool help = false;
    bool version = false;
    bool list = false;   // the cards and cameras there are; no operands
    bool check = false;  // compare the card with the destination; write nothing
    std::string source;
    std::string destination;
};

struct ParseResult {
    Options options;
    std::string error;  // a usage error, naming the bad argument; empty when fine
};

// Reads the arguments with getopt_long; checks what can be checked without
// the file system: options, their values, the operands' count.
ParseResult ParseArguments(int argc, char** argv);

}  // namespace tagablage::cli
