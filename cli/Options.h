// The command line of tagablage-cli.
#pragma once

#include <string>

namespace tagablage::cli {

struct Options {
    std::string from;   // "yyyy-mm-dd" or empty
    std::string to;     // "yyyy-mm-dd" or empty
    bool today = false;
    bool dryRun = false;
    bool help = false;
    bool version = false;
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

// True when `text` is "yyyy-mm-dd" and names a real day.
bool IsRealDay(const std::string& text);

}  // namespace tagablage::cli
