/*
 * Turns the command line into Options, or into an error text for the user. getopt_long goes
 * through the options first and the first bad one ends the parse. Then come the combinations that
 * exclude each other, and last the two operands. --help and --version skip all that follows the
 * loop, and --list needs no operands, so these returns must stay ahead of the later checks.
 */
#include "cli/Options.h"

#include <getopt.h>

namespace tagablage::cli {

namespace {

// Ids of options without a short form start at 1000, beyond any character, so they cannot collide
// with one. kQuiet is 'q' itself, which lets -q and --quiet share a case.
enum OptionId { kQuiet = 'q', kFrom = 1000, kTo, kToday, kDryRun, kVerbose, kJson, kHelp, kVersion, kList, kNoVerify, kCheck };

// One option a line, easy to read and to add to.
// clang-format off
const option kLongOptions[] = {
    {"from", required_argument, nullptr, kFrom},
    {"to", required_argument, nullptr, kTo},
    {"today", no_argument, nullptr, kToday},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"verbose", no_argument, nullptr, kVerbose},
    {"quiet", no_argument, nullptr, kQuiet},
    {"json", no_argument, nullptr, kJson},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"list", no_argument, nullptr, kList},
    {"no-verify", no_argument, nullptr, kNoVerify},
    {"check", no_argument, nullptr, kCheck},
    {nullptr, 0, nullptr, 0},
};
// clang-format on

std::string OptionName(int id) {
    // An id found in the table gives its long name, so -q is reported as "--quiet"; any other is
    // taken as a character, 'x' giving "-x".
    for (const option& o : kLongOptions)
        if (o.name && o.val == id) return std::string("--") + o.name;
    return "-" + std::string(1, static_cast<char>(id));
}

}  // namespace

ParseResult ParseArguments(int argc, char** argv) {
    ParseResult result;
    Options& o = result.options;
    opterr = 0;  // the messages are ours
    // Zero makes glibc reset its scanning state, so the function can be called more than once in a
    // process.
    optind = 0;  // GNU: start afresh
    // Leading ':' tells a missing value apart from an unknown option.
    int id;
    // GNU getopt by default moves operands behind the options, reordering argv, so options may
    // also follow QUELLE and ZIEL.
    while ((id = getopt_long(argc, argv, ":q", kLongOptions, nullptr)) != -1) {
        switch (id) {
        case kFrom:
        case kTo: {
            const std::string value = optarg;
            std::optional<CaptureDay> day = CaptureDay::Parse(value);
            if (!day) {
                result.error = OptionName(id) + ": kein gültiger Tag (YYYY-MM-DD): \"" + value + "\"";
                return result;
            }
            (id == kFrom ? o.from : o.to) = std::move(day);
            break;
        }
        case kToday: o.today = true; break;
        case kDryRun: o.dryRun = true; break;
        case kVerbose: o.verbose = true; break;
        case kQuiet: o.quiet = true; break;
        case kJson: o.json = true; break;
        case kHelp: o.help = true; break;
        case kVersion: o.version = true; break;
        case kList: o.list = true; break;
        case kNoVerify: o.noVerify = true; break;
        case kCheck: o.check = true; break;
        // optopt holds the id of the option whose value is missing, here --from or --to.
        case ':': result.error = OptionName(optopt) + " braucht einen Wert (YYYY-MM-DD)"; return result;
        default:
            // "--today=x"; -q itself cannot fail, so its id means "--quiet=x".
            if (optopt >= kFrom || optopt == kQuiet) {
                result.error = OptionName(optopt) + " nimmt keinen Wert";
                return result;
            }
            // For an unknown letter optopt is that letter. For an unknown long option it is 0, and
            // the word itself is the one just passed, argv[optind - 1].
            result.error = "unbekannte Option: " + (optopt != 0 ? OptionName(optopt) : std::string(argv[optind - 1]));
            return result;
        }
    }
    if (o.help || o.version) return result;
    if (o.list) {
        if (argc > optind) result.error = std::string("--list nimmt keine Argumente: \"") + argv[optind] + "\"";
        return result;
    }

    if (o.today && (o.from || o.to)) {
        result.error = "--today geht nicht zusammen mit --from oder --to";
        return result;
    }
    // Both would print a line per photo where the other promises none, or
    // where only the document may stand.
    if (o.verbose && (o.quiet || o.json)) {
        result.error = std::string("--verbose geht nicht zusammen mit ") + (o.quiet ? "--quiet" : "--json");
        return result;
    }
    // A check answers what is there; a dry run what a run would do.
    if (o.check && o.dryRun) {
        result.error = "--check geht nicht zusammen mit --dry-run";
        return result;
    }
    // The same day on both sides is allowed and selects just that day.
    if (o.from && o.to && *o.from > *o.to) {
        result.error = "Aufnahmedatum ab " + o.from->Text() + " liegt hinter bis " + o.to->Text();
        return result;
    }

    const int operands = argc - optind;
    if (operands < 2) {
        result.error = operands == 0 ? "QUELLE und ZIEL fehlen" : "ZIEL fehlt";
        return result;
    }
    if (operands > 2) {
        result.error = std::string("überzähliges Argument: \"") + argv[optind + 2] + "\"";
        return result;
    }
    o.source = argv[optind];
    o.destination = argv[optind + 1];
    // An empty argument still counts as an operand, for instance a quoted shell variable that is
    // not set, so the count above does not catch it.
    if (o.source.empty())
        result.error = "QUELLE ist leer";
    else if (o.destination.empty())
        result.error = "ZIEL ist leer";
    return result;
}

}  // namespace tagablage::cli
