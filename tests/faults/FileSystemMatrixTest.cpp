// Photos filed on every file system our users have, with the drive under
// test as the destination and as the card: tmpfs, ext4, Btrfs and XFS through
// the kernel; exFAT, FAT32 and NTFS through their FUSE drivers, which lack
// hard links, renaming without replacing, unnamed files or permission bits.
// Each case records its outcome, and a table of file system × case is
// printed at the end (see main below and CMakeLists.txt).
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/PhotoScan.h"
#include "platform/DurableCopy.h"
#include "tests/faults/FaultFixture.h"

namespace tagablage::faults {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

enum class Role { Destination, Card };
using Param = std::tuple<FileSystem, Role>;

constexpr FileSystem kFileSystems[] = {FileSystem::Tmpfs,   FileSystem::Ext4,      FileSystem::Btrfs,
                                       FileSystem::Xfs,     FileSystem::ExfatFuse, FileSystem::Fat32Fuse,
                                       FileSystem::NtfsFuse};

// The cases in the order of the table, by test name.
const std::vector<std::pair<std::string, std::string>> kCases = {
    {"FirstRun", "first run"},        {"SecondRun", "second run"}, {"SameNameOtherPhoto", "same name"},
    {"TwoRunsAtOnce", "two at once"}, {"KilledMidCopy", "killed"}, {"LeftTemporaries", "left temporaries"},
    {"DriveFull", "disk full"},
};

const char* RoleName(Role role) { return role == Role::Destination ? "destination" : "card"; }

std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
    std::string name = NameOf(std::get<0>(info.param)) + "_" + RoleName(std::get<1>(info.param));
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

// ---- outcomes and the table ----------------------------------------------

struct Outcome {
    std::string fileSystem, role, test, result, reason;
};

std::vector<Outcome>& Outcomes() {
    static std::vector<Outcome> outcomes;
    return outcomes;
}

// CTest runs each case in a process of its own; they add their outcome to
// the file this names, and the table is made from it after the last case.
constexpr const char* kResultsVariable = "TAGABLAGE_MATRIX_RESULTS";

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    return text;
}

// The reason a case failed or was skipped, short enough for a table note:
// the message given with the check, else the whole check on one line.
std::string ReasonOf(const ::testing::TestPartResult& part) {
    std::string message = part.message();
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    std::string last = message.substr(message.rfind('\n') == std::string::npos ? 0 : message.rfind('\n') + 1);
    std::string reason = last.size() >= 12 ? last : OneLine(message);
    while (reason.find("  ") != std::string::npos) reason.replace(reason.find("  "), 2, " ");
    // The error number's text comes last in a message: keep both ends.
    if (reason.size() > 160) reason = reason.substr(0, 60) + " ... " + reason.substr(reason.size() - 95);
    if (part.failed() && part.file_name())
        reason +=
            " (" + fs::path(part.file_name()).filename().string() + ":" + std::to_string(part.line_number()) + ")";
    return reason;
}

std::vector<Outcome> ReadOutcomes(const std::string& file) {
    std::vector<Outcome> outcomes;
    std::istringstream lines(ReadFile(file));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t')) fields.push_back(field);
        fields.resize(5);
        outcomes.push_back(Outcome{fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return outcomes;
}

// Returns false when a case failed.
bool PrintTable(const std::vector<Outcome>& outcomes, std::ostream& out) {
    std::map<std::tuple<std::string, std::string, std::string>, const Outcome*> byCell;
    for (const Outcome& o : outcomes) byCell[{o.fileSystem, o.role, o.test}] = &o;
    std::vector<std::string> notes;
    bool allPassed = true;
    out << "\nFile systems × cases, as measured:\n\n| file system | role |";
    for (const auto& c : kCases) out << " " << c.second << " |";
    out << "\n|---|---|";
    for (std::size_t i = 0; i < kCases.size(); ++i) out << "---|";
    out << "\n";
    for (const FileSystem fileSystem : kFileSystems) {
        for (const Role role : {Role::Destination, Role::Card}) {
            out << "| " << NameOf(fileSystem) << " | " << RoleName(role) << " |";
            for (const auto& c : kCases) {
                const auto found = byCell.find({NameOf(fileSystem), RoleName(role), c.first});
                std::string cell =
                    role == Role::Card && c.first != "FirstRun" && c.first != "SecondRun" ? "" : "not run";
                if (found != byCell.end()) {
                    const Outcome& o = *found->second;
                    cell = o.result;
                    if (!o.reason.empty()) {
                        notes.push_back(NameOf(fileSystem) + " as " + RoleName(role) + ", " + c.second + ": " +
                                        o.reason);
                        cell += " [" + std::to_string(notes.size()) + "]";
                    }
                    allPassed = allPassed && o.result != "FAIL";
                }
                out << " " << cell << " |";
            }
            out << "\n";
        }
    }
    out << "\n";
    for (std::size_t i = 0; i < notes.size(); ++i) out << "[" << i + 1 << "] " << notes[i] << "\n";
    out << std::flush;
    return allPassed;
}

// ---- checks ---------------------------------------------------------------

// What a second look must find unchanged: each entry's kind, mode, size,
// time of change and bytes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> snapshot;
    for (const std::string& entry : ListTree(root)) {
        struct stat st {};
        const std::string full = root + "/" + entry;
        if (::lstat(full.c_str(), &st) != 0) continue;
        std::ostringstream state;
        state << std::oct << st.st_mode << std::dec;
        if (S_ISREG(st.st_mode))
            state << " " << st.st_size << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " "
                  << std::hash<std::string>{}(ReadFile(full));
        snapshot[entry] = state.str();
    }
    return snapshot;
}

std::string Changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    std::string changes;
    for (const auto& [entry, state] : after) {
        const auto old = before.find(entry);
        if (old == before.end())
            changes += "new " + entry + "; ";
        else if (old->second != state)
            changes += "changed " + entry + "; ";
    }
    for (const auto& [entry, state] : before)
        if (!after.count(entry)) changes += "gone " + entry + "; ";
    return changes;
}

// Whether a file on the drive keeps its write bits taken away; FAT through
// fusefat refuses chmod, exfat-fuse and ntfs-3g without a user mapping
// show every file as writable.
bool KeepsPermissionBits(const std::string& drive) {
    const std::string probe = drive + "/.permission-probe";
    std::ofstream(probe) << "probe";
    struct stat st {};
    const bool kept = ::chmod(probe.c_str(), 0444) == 0 && ::stat(probe.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
    ::unlink(probe.c_str());
    return kept;
}

std::string PhotoName(const CardPhoto& photo) { return fs::path(photo.relative).filename().string(); }

bool IsTemporary(const std::string& entry) { return entry.find(DurableCopy::kTemporarySuffix) != std::string::npos; }

// Whether the run has ended; it is left to be collected.
bool Ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// Waits for a run with a deadline, so that a run that hangs (on a lock, say)
// fails its case instead of the whole process being cut off.
CliRun WaitCliAtMost(pid_t pid, const std::string& log, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!Ended(pid)) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << "tagablage-cli hung for " << seconds << " s and was killed";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WaitCli(pid, log);
}

// True while the process holds a file open for writing below `folder`: an
// unnamed temporary shows as "folder/#inode (deleted)", a named one under
// its hidden name.
bool WritingBelow(pid_t pid, const std::string& folder) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (ec || target.rfind(folder + "/", 0) != 0) continue;
        if (target.find("(deleted)") != std::string::npos || IsTemporary(target)) return true;
    }
    return false;
}

bool WaitUntil(const std::function<bool()>& condition, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// ---- the fixture ----------------------------------------------------------

class FileSystemMatrixTest : public FaultTest, public ::testing::WithParamInterface<Param> {
protected:
    FileSystem fileSystem() const { return std::get<0>(GetParam()); }
    Role role() const { return std::get<1>(GetParam()); }

    void TearDown() override {
        Record();
        FaultTest::TearDown();
    }

    // The drive under test takes its role, a tmpfs or a plain folder the
    // other; false when the test was skipped or failed on the way.
    bool Prepare(int megabytes, std::string& card, std::string& destination) {
        if (role() == Role::Destination) {
            card = Folder("card");
            destination = MountDrive(fileSystem(), "dest", megabytes);
            return !destination.empty();
        }
        card = MountDrive(fileSystem(), "card", megabytes);
        destination = MountTmpfs("dest", "64m");
        return !card.empty() && !HasFailure();
    }

    CliRun Run(const std::string& card, const std::string& destination) {
        const std::string log = Folder("log") + "/run" + std::to_string(++runs_);
        return WaitCliAtMost(StartCli(card, destination, log), log);
    }

private:
    void Record() {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string test = info->name();
        test = test.substr(0, test.find('/'));
        Outcome outcome{NameOf(fileSystem()), RoleName(role()), test, "pass", ""};
        int failures = 0;
        const ::testing::TestResult& result = *info->result();
        for (int i = 0; i < result.total_part_count(); ++i) {
            const ::testing::TestPartResult& part = result.GetTestPartResult(i);
            if (part.failed() && failures++ == 0) {
                outcome.result = "FAIL";
                outcome.reason = ReasonOf(part);
            } else if (part.skipped() && failures == 0) {
                outcome.result = "skip";
                outcome.reason = ReasonOf(part);
            }
        }
        if (failures > 1) outcome.reason += " (and " + std::to_string(failures - 1) + " more)";
        Outcomes().push_back(outcome);
        if (const char* file = std::getenv(kResultsVariable)) {
            std::ofstream(file, std::ios::app) << outcome.fileSystem << '\t' << outcome.role << '\t' << outcome.test
                                               << '\t' << outcome.result << '\t' << OneLine(outcome.reason) << '\n';
        }
    }

    int runs_ = 0;
};

// Cases for the drive as destination only: what a card cannot meet.
class DestinationMatrixTest : public FileSystemMatrixTest {};

// ---- first and second run, drive as destination and as card ---------------

constexpr int kPhotos = 12;

TEST_P(FileSystemMatrixTest, FirstRun) {
    std::string card, dest;
    if (!Prepare(64, card, dest)) return;
    const auto photos = MakeCard(card, kPhotos, 96 * 1024, {"100CANON", "101CANON"});
    const auto cardBefore = Snapshot(card);
    const bool keepsPermissions = KeepsPermissionBits(dest);

    CliRun run = Run(card, dest);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.counts["gefunden:"], kPhotos);
    EXPECT_EQ(run.counts["kopiert:"], kPhotos) << run.err;
    EXPECT_EQ(run.counts["fehlgeschlagen:"], 0) << run.err;
    // Byte for byte, in its day folder, and nothing else there.
    EXPECT_EQ(CheckDestination(card, photos, dest), kPhotos);
    if (keepsPermissions) {
        for (const CardPhoto& photo : photos) {
            struct stat st {};
            const std::string filed = dest + "/" + photo.day + "/" + PhotoName(photo);
            if (::stat(filed.c_str(), &st) == 0) {
                EXPECT_EQ(st.st_mode & 0222, 0u)
                    << filed << " is writable (mode " << std::oct << (st.st_mode & 07777) << ")";
            }
        }
    }
    EXPECT_EQ(Changes(cardBefore, Snapshot(card)), "") << "the run wrote to the card";
}

TEST_P(FileSystemMatrixTest, SecondRun) {
    std::string card, dest;
    if (!Prepare(64, card, dest)) return;
    const auto photos = MakeCard(card, kPhotos, 96 * 1024, {"100CANON", "101CANON"});
    const auto cardBefore = Snapshot(card);
    CliRun first = Run(card, dest);
    ASSERT_EQ(first.exitCode, 0) << "the first run failed: " << first.err;
    const auto destBefore = Snapshot(dest);

    CliRun second = Run(card, dest);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.counts["gefunden:"], kPhotos);
    EXPECT_EQ(second.counts["vorhanden:"], kPhotos) << "not all recognised as present";
    EXPECT_EQ(second.counts["kopiert:"], 0) << "copied again";
    EXPECT_EQ(Changes(destBefore, Snapshot(dest)), "") << "the second run wrote to the destination";
    EXPECT_EQ(Changes(cardBefore, Snapshot(card)), "") << "a run wrote to the card";
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FileSystemMatrixTest,
                         ::testing::Combine(::testing::ValuesIn(kFileSystems),
                                            ::testing::Values(Role::Destination, Role::Card)),
                         ParamName);

// ---- the drive as destination ---------------------------------------------

// Exactly these files below `root` (relative path → the file whose bytes it
// must hold), no other file; folders are not counted.
void ExpectExactly(const std::string& root, const std::map<std::string, std::string>& expected) {
    std::set<std::string> seen;
    for (const std::string& entry : ListTree(root)) {
        const std::string full = root + "/" + entry;
        if (fs::is_directory(fs::symlink_status(full))) continue;
        const auto want = expected.find(entry);
        if (want == expected.end()) {
            ADD_FAILURE() << "a stray file at the destination: " << entry;
            continue;
        }
        seen.insert(entry);
        EXPECT_TRUE(SameBytes(full, want->second)) << entry << " does not hold " << want->second;
    }
    for (const auto& [entry, source] : expected)
        if (!seen.count(entry)) ADD_FAILURE() << entry << " is missing";
}

TEST_P(DestinationMatrixTest, SameNameOtherPhoto) {
    std::string card, dest;
    if (!Prepare(64, card, dest)) return;
    const auto photos = MakeCard(card, 3, 64 * 1024);
    // Another camera's IMG_0001.JPG, filed before into the same day folder:
    // of the same size, but with a header of its own.
    const std::string other = Folder("other camera");
    const std::string otherPhoto = other + "/" + MakeCard(other, 2, 64 * 1024, {"100NIKON"}, 1)[1].relative;
    const std::string day = photos[0].day;
    fs::create_directories(dest + "/" + day);
    const std::string earlier = dest + "/" + day + "/IMG_0001.JPG";
    std::ofstream(earlier, std::ios::binary) << ReadFile(otherPhoto);
    ::chmod(earlier.c_str(), 0444);  // as filed; kept only where the drive can
    const std::string earlierState = Snapshot(dest)[day + "/IMG_0001.JPG"];

    const std::map<std::string, std::string> expected = {
        {day + "/IMG_0001.JPG", otherPhoto},
        {day + "/IMG_0001_1.JPG", card + "/" + photos[0].relative},
        {photos[1].day + "/IMG_0002.JPG", card + "/" + photos[1].relative},
        {photos[2].day + "/IMG_0003.JPG", card + "/" + photos[2].relative},
    };
    CliRun run = Run(card, dest);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.counts["kopiert:"], 3) << run.err;
    ExpectExactly(dest, expected);
    EXPECT_EQ(Snapshot(dest)[day + "/IMG_0001.JPG"], earlierState) << "the earlier photo was touched";

    // The photo under its new name counts as present.
    CliRun again = Run(card, dest);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.counts["vorhanden:"], 3) << "a photo filed under another name is not recognised";
    EXPECT_EQ(again.counts["kopiert:"], 0);
    ExpectExactly(dest, expected);
}

// Two cards with photos of the same names and days run into one day folder
// at once; round after round, as the moment each run names its photos
// shifts. Either run may report a failure, but truthfully, and no photo
// may be lost, doubled or left as a temporary.
TEST_P(DestinationMatrixTest, TwoRunsAtOnce) {
    std::string cardA, dest;
    if (!Prepare(64, cardA, dest)) return;
    constexpr int kCardPhotos = 8;
    constexpr int kRounds = 20;
    const auto photos = MakeCard(cardA, kCardPhotos, 128 * 1024, {"100CANON"}, 1);
    const std::string cardB = Folder("card B");
    MakeCard(cardB, kCardPhotos, 128 * 1024, {"100CANON"}, 2);
    const std::string cardSame = Folder("card A again");
    MakeCard(cardSame, kCardPhotos, 128 * 1024, {"100CANON"}, 1);

    const std::string logs = Folder("log");
    int failedRounds = 0;
    for (int round = 0; round < kRounds && failedRounds < 3; ++round) {
        // Every fifth round both cards hold the same photos.
        const bool same = round % 5 == 4;
        const std::vector<std::string> cards = {cardA, same ? cardSame : cardB};
        const std::string target = dest + "/round" + std::to_string(round);

        // Which card's photo each content is; the same content stands for both.
        std::map<std::string, std::set<std::size_t>> owners;
        std::map<std::string, std::string> dayOf;
        for (std::size_t c = 0; c < cards.size(); ++c)
            for (const CardPhoto& p : photos) {
                const std::string content = ReadFile(cards[c] + "/" + p.relative);
                owners[content].insert(c);
                dayOf[content] = p.day;
            }

        std::vector<std::string> problems;
        // Where each content lies; strays and temporaries are problems.
        auto look = [&] {
            std::map<std::string, int> copies;
            for (const std::string& entry : ListTree(target)) {
                const std::string full = target + "/" + entry;
                if (fs::is_directory(fs::symlink_status(full))) continue;
                const std::string content = ReadFile(full);
                if (!owners.count(content)) {
                    problems.push_back((IsTemporary(entry) ? "temporary left: " : "stray or partial file: ") + entry);
                    continue;
                }
                if (fs::path(entry).parent_path() != dayOf[content])
                    problems.push_back(entry + " in the wrong day folder");
                ++copies[content];
            }
            for (const auto& [content, n] : copies)
                if (n > 1) problems.push_back("a photo is there " + std::to_string(n) + " times");
            return copies;
        };
        auto holds = [&](const std::map<std::string, int>& copies, std::size_t c) {
            int there = 0;
            for (const auto& [content, who] : owners) there += who.count(c) && copies.count(content);
            return there;
        };

        const std::string log = logs + "/round" + std::to_string(round);
        const pid_t a = StartCli(cards[0], target, log + "a");
        const pid_t b = StartCli(cards[1], target, log + "b");
        const std::vector<CliRun> runs = {WaitCliAtMost(a, log + "a"), WaitCliAtMost(b, log + "b")};
        const auto copies = look();
        for (std::size_t c = 0; c < runs.size(); ++c) {
            const CliRun& run = runs[c];
            const std::string who = "run " + std::string(1, static_cast<char>('A' + c)) + ": ";
            const long failed = run.counts.count("fehlgeschlagen:") ? run.counts.at("fehlgeschlagen:") : -1;
            if (run.exitCode != (failed == 0 ? 0 : 1))
                problems.push_back(who + "exit " + std::to_string(run.exitCode) + " with " + std::to_string(failed) +
                                   " failed; " + OneLine(run.err));
            // What it says it copied or found must be there.
            const long claimed =
                run.counts.count("kopiert:") ? run.counts.at("kopiert:") + run.counts.at("vorhanden:") : 0;
            if (holds(copies, c) < claimed)
                problems.push_back(who + "claims " + std::to_string(claimed) + " photos filed, " +
                                   std::to_string(holds(copies, c)) + " are there");
        }
        // A run that failed honestly: one more plain run files the rest.
        for (std::size_t c = 0; c < cards.size(); ++c) {
            if (holds(look(), c) == kCardPhotos) continue;
            const CliRun again = Run(cards[c], target);
            if (again.exitCode != 0)
                problems.push_back("the run after: exit " + std::to_string(again.exitCode) + "; " + OneLine(again.err));
            if (holds(look(), c) != kCardPhotos)
                problems.push_back("card " + std::string(1, static_cast<char>('A' + c)) + " photos lost");
        }
        if (!problems.empty()) {
            ++failedRounds;
            std::string all;
            for (const std::string& p : problems) all += p + "\n";
            ADD_FAILURE() << "round " << round << (same ? " (same photos)" : "") << ":\n" << all;
        }
    }
}

// Killed while copying, after the first batch of photos has its names: no
// name may stand on a partial photo, and the next run finishes the job and
// removes the temporaries the killed one left.
TEST_P(DestinationMatrixTest, KilledMidCopy) {
    std::string card, dest;
    if (!Prepare(96, card, dest)) return;
    // More small photos than a batch holds, then one large one, so that the
    // kill strikes inside a copy with named photos beside it.
    const int kSmall = static_cast<int>(BatchLimits{}.photos) + 32;
    auto photos = MakeCard(card, kSmall + 1, 16 * 1024);
    {
        std::ofstream large(card + "/" + photos.back().relative, std::ios::binary | std::ios::app);
        const std::string block(1 << 20, 'L');
        for (int i = 0; i < 32; ++i) large << block << i;
    }

    const std::string log = Folder("log") + "/killed";
    const pid_t pid = StartCli(card, dest, log);
    const std::string first = dest + "/" + photos[0].day + "/" + PhotoName(photos[0]);
    bool inCopy = false;
    WaitUntil([&] { return (inCopy = fs::exists(first) && WritingBelow(pid, dest)) || Ended(pid); });
    ::kill(pid, SIGKILL);
    const CliRun killed = WaitCli(pid, log);
    ASSERT_TRUE(inCopy) << "the run ended before a copy could be interrupted: " << killed.err;

    // Temporaries may be left now; anything under a photo's name is whole.
    std::map<std::string, const CardPhoto*> byName;
    for (const CardPhoto& p : photos) byName[PhotoName(p)] = &p;
    int there = 0;
    for (const std::string& entry : ListTree(dest)) {
        const std::string full = dest + "/" + entry;
        if (fs::is_directory(fs::symlink_status(full)) || IsTemporary(entry)) continue;
        const auto photo = byName.find(fs::path(entry).filename().string());
        if (photo == byName.end()) {
            ADD_FAILURE() << "a stray file after the kill: " << entry;
            continue;
        }
        EXPECT_TRUE(SameBytes(full, card + "/" + photo->second->relative))
            << "a partial photo under its name: " << entry;
        ++there;
    }
    EXPECT_LT(there, kSmall + 1);
    CheckNextRunCompletes(card, photos, dest, there);
}

// Temporaries a dead run left are tidied before the next copy into their
// folder, but where the drive has no journal one holding a filed photo's
// bytes stays: after a power cut it may lie on the same clusters as that
// photo (FAT keeps both entries when the rename was not flushed), and
// removing it would free the photo's clusters.
TEST_P(DestinationMatrixTest, LeftTemporaries) {
    std::string card, dest;
    if (!Prepare(64, card, dest)) return;
    const auto photos = MakeCard(card, 1, 64 * 1024);
    const std::string day = dest + "/" + photos[0].day;
    fs::create_directories(day);
    const std::string filed = ReadFile(card + "/" + photos[0].relative) + "filed earlier";
    std::ofstream(day + "/IMG_9999.JPG", std::ios::binary) << filed;
    const std::string twin = std::string(".tagablage-dead-1") + DurableCopy::kTemporarySuffix;
    const std::string partial = std::string(".tagablage-dead-2") + DurableCopy::kTemporarySuffix;
    std::ofstream(day + "/" + twin, std::ios::binary) << filed;
    std::ofstream(day + "/" + partial, std::ios::binary) << filed.substr(0, filed.size() / 2);
    // Of the same size, other bytes: a copy a killed run had not named.
    const std::string other = std::string(".tagablage-dead-3") + DurableCopy::kTemporarySuffix;
    std::ofstream(day + "/" + other, std::ios::binary) << std::string(filed.size(), 'x');
    // A second name of a filed photo (a run killed between the link and the
    // removal of its temporary), where the drive has hard links.
    const std::string link = std::string(".tagablage-dead-4") + DurableCopy::kTemporarySuffix;
    const std::string linked = "IMG_9998.JPG";
    std::ofstream(day + "/" + linked, std::ios::binary) << filed + "linked";
    const bool hardLinks = ::link((day + "/" + linked).c_str(), (day + "/" + link).c_str()) == 0;

    CliRun run = Run(card, dest);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.counts["kopiert:"], 1) << run.out;
    EXPECT_TRUE(SameBytes(day + "/" + PhotoName(photos[0]), card + "/" + photos[0].relative));
    EXPECT_EQ(ReadFile(day + "/IMG_9999.JPG"), filed);
    EXPECT_FALSE(fs::exists(day + "/" + partial)) << "a partial temporary is left";
    EXPECT_FALSE(fs::exists(day + "/" + other)) << "a temporary of a photo's size but other bytes is left";
    EXPECT_FALSE(fs::exists(day + "/" + link)) << "a second name of a filed photo is left";
    if (hardLinks) EXPECT_EQ(ReadFile(day + "/" + linked), filed + "linked");
    const FileSystem f = fileSystem();
    const bool journal =
        f == FileSystem::Tmpfs || f == FileSystem::Ext4 || f == FileSystem::Btrfs || f == FileSystem::Xfs;
    EXPECT_EQ(fs::exists(day + "/" + twin), !journal)
        << (journal ? "a temporary is left where the drive has a journal"
                    : "a temporary holding a filed photo's bytes was removed from a drive without a journal");
}

// The drive fills up mid-run: each photo that did not fit is reported with
// the reason, none stands partial under its name, and once there is room
// the next run files the rest.
TEST_P(DestinationMatrixTest, DriveFull) {
    std::string card, dest;
    if (!Prepare(24, card, dest)) return;
    constexpr std::size_t kPhotoBytes = 1024 * 1024;
    const auto photos = MakeCard(card, 10, kPhotoBytes);
    const int full = FillDrive(dest, 3 * kPhotoBytes + kPhotoBytes / 2);

    CliRun run = Run(card, dest);
    EXPECT_EQ(run.exitCode, 1) << "a failed copy must show in the exit status: " << run.out;
    // Where the drive tells it is full, the run ends at the first refused
    // copy; fusefat tells nothing, and each photo fails on its own.
    EXPECT_GT(run.counts["fehlgeschlagen:"], 0) << run.out;
    EXPECT_EQ(run.counts["kopiert:"] + run.counts["fehlgeschlagen:"], run.counts["gefunden:"]) << run.out;
    // The reason the drive gives: fusefat says EPERM where others say ENOSPC.
    EXPECT_THAT(run.err, HasSubstr(std::strerror(full))) << "the reason is not told";
    const int there = CheckDestination(card, photos, dest);
    EXPECT_EQ(there, run.counts["kopiert:"]) << "the count claims other than was copied";

    fs::remove(dest + "/" + kBallast);
    CheckNextRunCompletes(card, photos, dest, there);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, DestinationMatrixTest,
                         ::testing::Combine(::testing::ValuesIn(kFileSystems), ::testing::Values(Role::Destination)),
                         ParamName);

}  // namespace
}  // namespace tagablage::faults

// `--table FILE` prints the table from the outcomes the cases wrote to FILE,
// keeps it beside as FILE's name with .md, and fails when a case failed; a
// run of several cases in this process prints its own table at its end.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    using namespace tagablage::faults;
    if (argc == 3 && std::string(argv[1]) == "--table") {
        const auto outcomes = ReadOutcomes(argv[2]);
        std::ofstream kept(std::filesystem::path(argv[2]).replace_extension(".md"));
        PrintTable(outcomes, kept);
        return PrintTable(outcomes, std::cout) ? 0 : 1;
    }
    const int status = RUN_ALL_TESTS();
    if (Outcomes().size() > 1) PrintTable(Outcomes(), std::cout);
    return status;
}
