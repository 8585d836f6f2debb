#include "cli/Options.h"

#include <getopt.h>

#include <chrono>

namespace tagablage::cli {

namespace {

enum OptionId { kFrom = 1000, kTo, kToday, kDryRun, kHelp, kVersion };

const option kLongOptions[] = {
    {"from", required_argument, nullptr, kFrom},
    {"to", required_argument, nullptr, kTo},
    {"today", no_argument, nullptr, kToday},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

std::string OptionName(int id) {
    for (const option& o : kLongOptions)
        if (o.name && o.val == id) return std::string("--") + o.name;
    return "-" + std::string(1, static_cast<char>(id));
}

}  // namespace

bool IsRealDay(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    const int year = std::stoi(text.substr(0, 4));
    const unsigned month = std::stoul(text.substr(5, 2));
    const unsigned day = std::stoul(text.substr(8, 2));
    return std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)).ok();
}

ParseResult ParseArguments(int argc, char** argv) {
    ParseResult result;
    Options& o = result.options;
    opterr = 0;  // the messages are ours
    optind = 0;  // GNU: start afresh
    // Leading ':' tells a missing value apart from an unknown option.
    int id;
    while ((id = getopt_long(argc, argv, ":", kLongOptions, nullptr)) != -1) {
        switch (id) {
        case kFrom:
        case kTo: {
            const std::string value = optarg;
            if (!IsRealDay(value)) {
                result.error = OptionName(id) + ": kein gültiger Tag (YYYY-MM-DD): \"" + value + "\"";
                return result;
            }
            (id == kFrom ? o.from : o.to) = value;
            break;
        }
        case kToday: o.today = true; break;
        case kDryRun: o.dryRun = true; break;
        case kHelp: o.help = true; break;
        case kVersion: o.version = true; break;
        case ':':
            result.error = OptionName(optopt) + " braucht einen Wert (YYYY-MM-DD)";
            return result;
        default:
            if (optopt >= kFrom) {  // "--today=x"
                result.error = OptionName(optopt) + " nimmt keinen Wert";
                return result;
            }
            result.error = "unbekannte Option: " +
                           (optopt != 0 ? OptionName(optopt) : std::string(argv[optind - 1]));
            return result;
        }
    }
    if (o.help || o.version) return result;

    if (o.today && (!o.from.empty() || !o.to.empty())) {
        result.error = "--today geht nicht zusammen mit --from oder --to";
        return result;
    }
    // Days in this one form compare as texts in the order of the days.
    if (!o.from.empty() && !o.to.empty() && o.from > o.to) {
        result.error = "Aufnahmedatum ab " + o.from + " liegt hinter bis " + o.to;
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
    if (o.source.empty()) result.error = "QUELLE ist leer";
    else if (o.destination.empty()) result.error = "ZIEL ist leer";
    return result;
}

}  // namespace tagablage::cli
