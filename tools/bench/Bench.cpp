// tagablage-bench: times filing a synthetic card side by side with the
// durable copy limit (cp -r + sync), with what a careful user does by hand
// (cp -r + sync, caches dropped, diff -r; root only), with the run that
// does not read its copies back (--no-verify) and with exiftool as the
// peer, and prints medians and ratios. Run through scripts/bench.
//
//   tagablage-bench --cli PATH [--window PATH] [--before PATH] [--runs R]
//                   [--work DIR] [--sizes MIN_KB-MAX_KB] [--no-exiftool] N [N...]
//
// --before times another build of tagablage-cli's first run beside this
// one (an older version, to show what a change costs).
//   tagablage-bench --make-card DIR N [--sizes MIN_KB-MAX_KB]
//   tagablage-bench --check --cli PATH [--runs R] [--work DIR] [--sizes ...] N [N...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/bench/Card.h"

namespace fs = std::filesystem;
using namespace tagablage::bench;

namespace {

// Result of one Run call. `status` stays 0 when the commands all exit with 0; otherwise it holds
// the last failure seen: the exit code, or 128 for a command ended by a signal.
struct Sample {
    double seconds = 0;
    long peakKb = 0;  // largest resident set of the timed program
    int status = 0;
};

// Runs the commands one after the other and times them together; stdout of
// the last one is returned in `output` when asked for.
Sample Run(const std::vector<std::vector<std::string>>& commands, std::string* output = nullptr) {
    Sample sample;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& command : commands) {
        int pipeFd[2] = {-1, -1};
        // Each command gets its own pipe, and only when the caller wants the text. A failed pipe
        // or fork aborts the whole benchmark, since no usable time could come of it.
        if (output && ::pipe(pipeFd) != 0) std::abort();
        const pid_t pid = ::fork();
        if (pid < 0) std::abort();
        if (pid == 0) {
            if (output) {
                ::dup2(pipeFd[1], STDOUT_FILENO);
                ::close(pipeFd[0]), ::close(pipeFd[1]);
            } else {
                // Output goes to /dev/null so that terminal speed stays out of the time. Reopening
                // stdout also writes out text the child inherited in its buffer, so callers flush
                // std::cout before they call Run.
                std::freopen("/dev/null", "w", stdout);
            }
            std::freopen("/dev/null", "w", stderr);
            std::vector<char*> argv;
            for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            // Reached only when execvp fails, with 127 as a shell reports a command it cannot
            // find. _Exit leaves without running the parent's exit handlers or flushing its copied
            // buffers in the child.
            std::_Exit(127);
        }
        // The parent's write end has to go first, or read would never see the end of the stream.
        // Reading to the end comes before wait4, because a child that fills the pipe would block
        // while the parent waited for it.
        if (output) {
            ::close(pipeFd[1]);
            char buf[4096];
            ssize_t n;
            // Cleared for each command, which is why only the last one's text is left for the
            // caller.
            output->clear();
            while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) output->append(buf, static_cast<std::size_t>(n));
            ::close(pipeFd[0]);
        }
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        // wait4 reports the usage of this one child, so the peak is the largest single command and
        // not a sum: 40000 kB followed by 2000 kB gives 40000.
        sample.peakKb = std::max(sample.peakKb, usage.ru_maxrss);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            sample.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return sample;
}

// Empties the place of an output and flushes what earlier runs left in the
// page cache, so that no run pays for the one before it.
void Fresh(const fs::path& out) {
    std::error_code ec;
    fs::remove_all(out, ec);
    ::sync();
}

// Takes a copy because it sorts. {3, 1, 2} gives 2 and {1, 2, 3, 4} gives 2.5. An empty list gives
// 0, which is what Measure gets for a program it was told to skip.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Three decimals below ten seconds, one from there on: 1.2345 becomes "1.234 s" or "1.235 s" by
// rounding, 12.34 becomes "12.3 s".
std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, s < 10 ? "%.3f s" : "%.1f s", s);
    return text;
}

// How many times `b` fits into `a`: 3 s against 2 s gives "1.50×". A base of zero prints "0.00×"
// in place of a division by zero.
std::string Ratio(double a, double b) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f×", b > 0 ? a / b : 0.0);
    return text;
}

// Divides by 1024, so 51200 kB prints as "50.0 MB". The card sizes in the tables are counted in
// units of 1000000 bytes instead.
std::string Mb(double kb) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", kb / 1024);
    return text;
}

// The window's own figure: "Kopierlauf: S s" on its standard output.
double WindowRunSeconds(const std::string& output) {
    // The 12 below is the length of the label with its colon and space, and atof stops at the text
    // behind the number. Without the label the result is 0. A change to the label has to be made
    // in WindowRun.cpp as well.
    const auto at = output.find("Kopierlauf: ");
    return at == std::string::npos ? 0 : std::atof(output.c_str() + at + 12);
}

struct Options {
    std::string cli;
    std::string window;
    std::string before;  // another build's tagablage-cli, timed beside
    std::string work = "bench-work";
    int runs = 3;
    bool exiftool = true;
    CardSpec card;
    std::vector<std::uint32_t> counts;
    std::string makeCard;
    bool check = false;  // time the card check against diff -r, from the disk
};

// Turns "20-5000" into 20000 and 5000000 bytes. A lower bound under 8 or an upper bound below the
// lower one is refused, and `card` is then left as it was.
bool ParseSizes(const std::string& text, CardSpec& card) {
    unsigned long lo = 0, hi = 0;
    if (std::sscanf(text.c_str(), "%lu-%lu", &lo, &hi) != 2 || lo < 8 || hi < lo) return false;
    card.minBytes = lo * 1000, card.maxBytes = hi * 1000;
    return true;
}

std::optional<Options> Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        // clang-format off
        if (a == "--cli") o.cli = value();
        else if (a == "--window") o.window = value();
        else if (a == "--before") o.before = value();
        else if (a == "--work") o.work = value();
        else if (a == "--runs") o.runs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--no-exiftool") o.exiftool = false;
        else if (a == "--check") o.check = true;
        else if (a == "--sizes") {
            if (!ParseSizes(value(), o.card)) return std::nullopt;
        } else if (a == "--make-card") o.makeCard = value();
        else if (!a.empty() && a[0] != '-') o.counts.push_back(static_cast<std::uint32_t>(std::atol(a.c_str())));
        else return std::nullopt;
        // clang-format on
    }
    if (o.counts.empty() || (o.cli.empty() && o.makeCard.empty())) return std::nullopt;
    return o;
}

// Writes back what is dirty, then drops the page cache, so that the next
// program reads from the disk. Root only; false where it cannot.
bool DropCaches() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    // Forces the write now, so that a refusal by the kernel shows in the stream's state before it
    // is returned.
    drop.flush();
    return static_cast<bool>(drop);
}

// Reads every file of a tree once, so that it is in the page cache again
// after the caches were dropped: each tool then finds the card as the
// others did.
void Warm(const fs::path& tree) {
    std::vector<char> buffer(1 << 20);
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        }
    }
}

struct Row {
    std::uint32_t photos;
    CardTotals totals;
    double cp, diff, first, unverified, before, second, secondCold, window, exif1, exif2, exif2Cold;
    long firstKb, secondKb;
};

// Whether the page cache can be dropped (root): the figures that need it are
// left out otherwise.
bool CanDropCaches() {
    return std::ofstream("/proc/sys/vm/drop_caches").good();
}

Row Measure(const Options& o, std::uint32_t photos) {
    const fs::path work = fs::absolute(o.work);
    const fs::path card = work / ("card-" + std::to_string(photos));
    const fs::path out = work / "out";
    std::error_code ec;
    fs::remove_all(card, ec);
    CardSpec layout = o.card;
    layout.photos = photos;
    std::cout << "N = " << photos << ": making the card…" << std::flush;
    const CardTotals totals = MakeCard(card.string(), layout);
    ::sync();
    std::cout << " " << totals.photos << " photos, " << totals.bytes / 1000000 << " MB, " << totals.days << " days\n";

    const std::string dcim = (card / "DCIM").string();
    std::map<std::string, std::vector<double>> t;
    long firstKb = 0, secondKb = 0;
    const bool cold = CanDropCaches();
    auto check = [](const Sample& s, const char* what) {
        if (s.status != 0) std::cerr << "  " << what << " ended with status " << s.status << "\n";
    };
    for (int r = 0; r < o.runs; ++r) {
        std::cout << "  run " << r + 1 << "/" << o.runs << "\n" << std::flush;
        Fresh(out);
        Sample s = Run({{"cp", "-r", dcim, out.string()}, {"sync"}});
        check(s, "cp");
        t["cp"].push_back(s.seconds);
        if (cold) {
            // What a careful user does by hand to know the copy is good.
            DropCaches();
            s = Run({{"diff", "-r", "-q", dcim, out.string()}});
            check(s, "diff -r");
            t["diff"].push_back(s.seconds);
            Warm(card);
        }

        Fresh(out);
        s = Run({{o.cli, card.string(), out.string()}});
        check(s, "tagablage-cli");
        t["first"].push_back(s.seconds);
        firstKb = std::max(firstKb, s.peakKb);
        // A verified run leaves its copies out of the page cache (it read
        // them back from the disk); one untimed run brings them in, so that
        // the run over a filled destination is timed from memory as
        // exiftool's is, and with the caches dropped where that can be done.
        Run({{o.cli, card.string(), out.string()}});
        s = Run({{o.cli, card.string(), out.string()}});
        check(s, "tagablage-cli (second run)");
        t["second"].push_back(s.seconds);
        secondKb = std::max(secondKb, s.peakKb);
        if (cold) {
            DropCaches();
            s = Run({{o.cli, card.string(), out.string()}});
            t["secondCold"].push_back(s.seconds);
            Warm(card);
        }

        Fresh(out);
        s = Run({{o.cli, "--no-verify", card.string(), out.string()}});
        check(s, "tagablage-cli --no-verify");
        t["unverified"].push_back(s.seconds);
        if (!o.before.empty()) {
            Fresh(out);
            s = Run({{o.before, card.string(), out.string()}});
            check(s, "the other tagablage-cli");
            t["before"].push_back(s.seconds);
        }

        if (!o.window.empty()) {
            Fresh(out);
            std::string output;
            s = Run({{o.window, card.string(), out.string()}}, &output);
            check(s, "window");
            t["window"].push_back(WindowRunSeconds(output));
        }
        if (o.exiftool) {
            const std::string pattern = (out / "%Y-%m-%d").string();
            const std::vector<std::string> exif = {
                "exiftool", "-q",    "-q", "-r", "-ext", "jpg", "-o", out.string() + "/", "-Directory<DateTimeOriginal",
                "-d",       pattern, dcim};
            Fresh(out);
            s = Run({exif, {"sync"}});
            t["exif1"].push_back(s.seconds);
            // Every photo is there: exiftool reports each one and copies nothing.
            s = Run({exif});
            t["exif2"].push_back(s.seconds);
            if (cold) {
                DropCaches();
                s = Run({exif});
                t["exif2Cold"].push_back(s.seconds);
                Warm(card);
            }
        }
    }
    Fresh(out);
    fs::remove_all(card, ec);
    // clang-format off
    return Row{photos, totals, Median(t["cp"]), Median(t["diff"]), Median(t["first"]), Median(t["unverified"]),
               Median(t["before"]), Median(t["second"]), Median(t["secondCold"]), Median(t["window"]),
               Median(t["exif1"]), Median(t["exif2"]), Median(t["exif2Cold"]), firstKb, secondKb};
    // clang-format on
}

struct CheckRow {
    std::uint32_t photos;
    CardTotals totals;
    double diff, check;
    long checkKb;
};

// The card check reads every photo of the card and its filed copy; diff -r
// reads the same bytes from a copy of the card laid out as the card is.
CheckRow MeasureCheck(const Options& o, std::uint32_t photos, bool& cold) {
    const fs::path work = fs::absolute(o.work);
    const fs::path card = work / ("card-" + std::to_string(photos));
    const fs::path out = work / "out";
    const fs::path mirror = work / "mirror";
    std::error_code ec;
    fs::remove_all(card, ec);
    Fresh(out);
    Fresh(mirror);
    CardSpec layout = o.card;
    layout.photos = photos;
    std::cout << "N = " << photos << ": making the card…" << std::flush;
    const CardTotals totals = MakeCard(card.string(), layout);
    // Flushed before the children start: they would write it out again.
    std::cout << " " << totals.photos << " photos, " << totals.bytes / 1000000 << " MB, " << totals.days << " days\n"
              << std::flush;
    const std::string dcim = (card / "DCIM").string();
    auto check = [](const Sample& s, const char* what) {
        if (s.status != 0) std::cerr << "  " << what << " ended with status " << s.status << "\n";
    };
    check(Run({{o.cli, "-q", card.string(), out.string()}}), "tagablage-cli");
    // `mirror` does not exist at this point, so it becomes the counterpart of DCIM, and diff can
    // compare the two trees directly.
    check(Run({{"cp", "-r", dcim, mirror.string()}}), "cp");

    std::map<std::string, std::vector<double>> t;
    long checkKb = 0;
    for (int r = 0; r < o.runs; ++r) {
        std::cout << "  run " << r + 1 << "/" << o.runs << "\n" << std::flush;
        // DropCaches stands first so that it still runs once `cold` is false.
        cold = DropCaches() && cold;
        // diff exits with 0 only if both trees match, so a damaged mirror shows up as a message.
        Sample s = Run({{"diff", "-r", "-q", dcim, mirror.string()}});
        check(s, "diff -r");
        t["diff"].push_back(s.seconds);
        // diff has just read the card's photos; without a second drop the card check would find
        // them in memory.
        cold = DropCaches() && cold;
        s = Run({{o.cli, "--check", "-q", card.string(), out.string()}});
        check(s, "tagablage-cli --check");
        t["check"].push_back(s.seconds);
        checkKb = std::max(checkKb, s.peakKb);
    }
    Fresh(out);
    Fresh(mirror);
    fs::remove_all(card, ec);
    return CheckRow{photos, totals, Median(t["diff"]), Median(t["check"]), checkKb};
}

int CheckBench(const Options& o) {
    std::vector<CheckRow> rows;
    // Shared by all the counts: a single failed drop labels the whole table as measured from
    // memory.
    bool cold = true;
    for (const std::uint32_t n : o.counts) rows.push_back(MeasureCheck(o, n, cold));
    std::ostringstream table;
    table << "Medians of " << o.runs << " runs; sizes " << o.card.minBytes / 1000 << " kB to " << o.card.maxBytes / 1000
          << " kB; "
          << (cold ? "page cache dropped before each" : "PAGE CACHE NOT DROPPED (not root): figures from memory")
          << ".\n\n| photos | MB | diff -r | card check | vs diff -r | peak memory |\n|---|---|---|---|---|---|\n";
    for (const CheckRow& r : rows)
        table << "| " << r.photos << " | " << r.totals.bytes / 1000000 << " | " << Seconds(r.diff) << " | "
              << Seconds(r.check) << " | " << Ratio(r.check, r.diff) << " | " << Mb(static_cast<double>(r.checkKb))
              << " |\n";
    std::cout << "\n" << table.str();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = Parse(argc, argv);
    if (!parsed) {
        std::cerr
            << "Aufruf: tagablage-bench --cli PATH [--window PATH] [--before PATH] [--runs R] [--work DIR]\n"
               "                       [--sizes MIN_KB-MAX_KB] [--no-exiftool] N [N...]\n"
               "        tagablage-bench --make-card DIR N [--sizes MIN_KB-MAX_KB]\n"
               "        tagablage-bench --check --cli PATH [--runs R] [--work DIR] [--sizes MIN_KB-MAX_KB] N...\n";
        return 2;
    }
    const Options& o = *parsed;
    if (!o.makeCard.empty()) {
        CardSpec layout = o.card;
        layout.photos = o.counts.front();
        const CardTotals totals = MakeCard(o.makeCard, layout);
        std::cout << totals.photos << " photos, " << totals.bytes << " bytes, " << totals.days << " days\n";
        return 0;
    }
    fs::create_directories(o.work);
    if (o.check) return CheckBench(o);

    std::vector<Row> rows;
    for (const std::uint32_t n : o.counts) rows.push_back(Measure(o, n));

    const bool cold = CanDropCaches();
    std::vector<std::string> head = {"photos", "MB", "cp -r + sync"};
    if (cold) head.insert(head.end(), {"cp -r + sync, drop caches, diff -r", "verified / that"});
    head.insert(head.end(), {"first run", "vs cp", "--no-verify", "vs cp", "verified / unverified"});
    if (!o.before.empty()) head.insert(head.end(), {"other build", "--no-verify / other"});
    head.insert(head.end(), {"all present", "peak memory (first / present)"});
    if (cold) head.push_back("all present, caches dropped");
    if (!o.window.empty()) head.insert(head.end(), {"window run", "vs cli"});
    if (o.exiftool) head.insert(head.end(), {"exiftool first + sync", "exiftool all present", "exiftool / all present"});
    if (o.exiftool && cold) head.insert(head.end(), {"exiftool all present, caches dropped", "exiftool / ours"});

    std::ostringstream table;
    table << "Medians of " << o.runs << " runs; sizes " << o.card.minBytes / 1000 << " kB to " << o.card.maxBytes / 1000
          << " kB" << (cold ? "" : "; not root, so nothing timed with the caches dropped") << ".\n\n|";
    for (const auto& h : head) table << " " << h << " |";
    table << "\n|";
    for (std::size_t i = 0; i < head.size(); ++i) table << "---|";
    table << "\n";
    for (const Row& r : rows) {
        std::vector<std::string> cells = {std::to_string(r.photos), std::to_string(r.totals.bytes / 1000000),
                                          Seconds(r.cp)};
        if (cold) cells.insert(cells.end(), {Seconds(r.cp + r.diff), Ratio(r.first, r.cp + r.diff)});
        cells.insert(cells.end(), {Seconds(r.first), Ratio(r.first, r.cp), Seconds(r.unverified),
                                   Ratio(r.unverified, r.cp), Ratio(r.first, r.unverified)});
        if (!o.before.empty()) cells.insert(cells.end(), {Seconds(r.before), Ratio(r.unverified, r.before)});
        cells.insert(cells.end(), {Seconds(r.second), Mb(static_cast<double>(r.firstKb)) + " / " +
                                                          Mb(static_cast<double>(r.secondKb))});
        if (cold) cells.push_back(Seconds(r.secondCold));
        if (!o.window.empty()) cells.insert(cells.end(), {Seconds(r.window), Ratio(r.window, r.first)});
        if (o.exiftool) cells.insert(cells.end(), {Seconds(r.exif1), Seconds(r.exif2), Ratio(r.exif2, r.second)});
        if (o.exiftool && cold) cells.insert(cells.end(), {Seconds(r.exif2Cold), Ratio(r.exif2Cold, r.secondCold)});
        table << "|";
        for (const auto& c : cells) table << " " << c << " |";
        table << "\n";
    }
    std::cout << "\n" << table.str();
    return 0;
}
