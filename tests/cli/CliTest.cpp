// tagablage-cli as a process: usage errors, real runs on the camera
// samples, runs where everything is present, dry runs and failed copies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ExifBuilder.h"
#include "tests/support/Samples.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace tagablage::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct Outcome {
    int status = -1;
    std::string out, err;
};

// The value printed behind a label such as "kopiert:"; -1 when missing.
long Count(const std::string& out, const std::string& label) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(label, 0) == 0) return std::stol(line.substr(label.size()));
    return -1;
}

class CliTest : public ::testing::Test {
protected:
    CliTest() : root_(temp_.path()), card_(root_ + "/card"), dest_(root_ + "/Fotos") {}

    // The camera samples in card/DCIM/100CANON, writable as on a card.
    void CopySamplesToCard() {
        fs::create_directories(card_ + "/DCIM/100CANON");
        for (const Sample& s : LoadSamples()) {
            const std::string target = card_ + "/DCIM/100CANON/" + s.file;
            fs::copy_file(kSamples + s.file, target);
            fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
        }
    }

    Outcome Run(const std::vector<std::string>& args) {
        const std::string outPath = root_ + "/stdout", errPath = root_ + "/stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{TAGABLAGE_CLI};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        Outcome outcome;
        const int spawned = posix_spawn(&pid, TAGABLAGE_CLI, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << TAGABLAGE_CLI;
            return outcome;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = ReadFile(outPath);
        outcome.err = ReadFile(errPath);
        return outcome;
    }

    TempDir temp_;
    std::string root_, card_, dest_;
};

TEST_F(CliTest, UsageErrorsNameTheBadArgument) {
    CopySamplesToCard();
    std::ofstream(root_ + "/a-file") << "x";
    const std::string photo = card_ + "/DCIM/100CANON/Nikon_D70.jpg";
    struct Case {
        std::vector<std::string> args;
        std::string named;  // what the message must hold
    };
    const Case cases[] = {
        {{"--bogus", card_, dest_}, "--bogus"},
        {{"-x", card_, dest_}, "-x"},
        {{card_, dest_, "--from"}, "--from"},
        {{"--from", "2023-02-29", card_, dest_}, "2023-02-29"},
        {{"--to", "2024-13-01", card_, dest_}, "2024-13-01"},
        {{"--to=2024-1-1", card_, dest_}, "2024-1-1"},
        {{"--from", "heute", card_, dest_}, "heute"},
        {{"--today=ja", card_, dest_}, "--today"},
        {{"--today", "--from", "2024-01-01", card_, dest_}, "--today"},
        {{"--to", "2024-01-01", "--today", card_, dest_}, "--today"},
        {{"--from", "2024-05-02", "--to", "2024-05-01", card_, dest_}, "liegt hinter"},
        {{}, "QUELLE und ZIEL fehlen"},
        {{card_}, "ZIEL fehlt"},
        {{card_, dest_, "mehr"}, "mehr"},
        {{root_ + "/nirgends", dest_}, root_ + "/nirgends"},
        {{photo, dest_}, photo},
        {{card_, root_ + "/a-file"}, root_ + "/a-file"},
        {{"", dest_}, "QUELLE"},
        {{card_, ""}, "ZIEL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_THAT(o.err, HasSubstr(c.named));
        EXPECT_THAT(o.out, IsEmpty());
    }
    EXPECT_FALSE(fs::exists(dest_)) << "no usage error copies anything";
    EXPECT_EQ(Run({"--from", "2024-02-29", "--to", "2024-02-29", card_, dest_}).status, 0)
        << "a leap day, and one day as both bounds";
}

TEST_F(CliTest, HelpAndVersion) {
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tagablage-cli 1.6.0.0\n");
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("--dry-run"));
}

TEST_F(CliTest, FilesTheSamplesByDayAndFindsThemPresentTheSecondTime) {
    CopySamplesToCard();
    const std::vector<Sample> samples = LoadSamples();

    const Outcome first = Run({card_, dest_});

    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_THAT(first.err, IsEmpty()) << "no progress line when standard error is no terminal";
    EXPECT_EQ(Count(first.out, "gefunden:"), static_cast<long>(samples.size()));
    EXPECT_EQ(Count(first.out, "kopiert:"), static_cast<long>(samples.size()));
    EXPECT_EQ(Count(first.out, "vorhanden:"), 0);
    EXPECT_EQ(Count(first.out, "fehlgeschlagen:"), 0);
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        const std::string copy = dest_ + "/" + s.Folder() + "/" + s.file;
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0222, 0u);
        EXPECT_EQ(ReadFile(copy), ReadFile(kSamples + s.file));
    }

    const Outcome second = Run({card_, dest_});

    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(Count(second.out, "gefunden:"), static_cast<long>(samples.size()));
    EXPECT_EQ(Count(second.out, "kopiert:"), 0);
    EXPECT_EQ(Count(second.out, "vorhanden:"), static_cast<long>(samples.size()));
}

TEST_F(CliTest, DryRunShowsEachOutcomeAndCopiesNothing) {
    CopySamplesToCard();
    const Outcome dry = Run({"--dry-run", card_, dest_});
    EXPECT_EQ(dry.status, 0);
    EXPECT_FALSE(fs::exists(dest_));
    EXPECT_THAT(dry.out, HasSubstr("kopieren   " + card_ + "/DCIM/100CANON/Nikon_D70.jpg -> " + dest_ +
                                   "/2008-03-15/Nikon_D70.jpg\n"));
    EXPECT_EQ(Count(dry.out, "zu kopieren:"), static_cast<long>(LoadSamples().size()));

    ASSERT_EQ(Run({card_, dest_}).status, 0);
    const Outcome again = Run({"--dry-run", card_, dest_});
    EXPECT_THAT(again.out, HasSubstr("vorhanden  " + card_ + "/DCIM/100CANON/Nikon_D70.jpg -> " + dest_ +
                                     "/2008-03-15/Nikon_D70.jpg\n"));
    EXPECT_EQ(Count(again.out, "vorhanden:"), static_cast<long>(LoadSamples().size()));
}

TEST_F(CliTest, VerboseTellsEachPhotosDayOrWhyItHasNone) {
    CopySamplesToCard();
    const std::string jfif = card_ + "/DCIM/100CANON/jfif-only.jpg";
    {
        // A start of image and an APP0 segment, then image data: no Exif block.
        const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xDB, 0x00, 0x02};
        std::ofstream(jfif, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    const Outcome o = Run({"--verbose", "--from", "2008-05-30", card_, dest_});
    EXPECT_EQ(o.status, 0);
    const std::string dir = card_ + "/DCIM/100CANON/";
    EXPECT_THAT(o.out, HasSubstr("Tag 2008-05-30  " + dir + "Canon_40D.jpg\n"));
    EXPECT_THAT(o.out, HasSubstr("Tag 2008-03-15  " + dir + "Nikon_D70.jpg\n")) << "filtered out, still told";
    EXPECT_THAT(o.out, HasSubstr("Tag YYYY-MM-DD  " + dir +
                                 "Canon_40D_photoshop_import.jpg  (ohne Datum: kein Aufnahmedatum "
                                 "(DateTimeOriginal) im Exif-Block)\n"));
    EXPECT_THAT(o.out, HasSubstr("Tag YYYY-MM-DD  " + dir +
                                 "jfif-only.jpg  (ohne Datum: kein APP1-Abschnitt am Anfang der Datei)\n"));
    EXPECT_TRUE(fs::exists(dest_ + "/YYYY-MM-DD/jfif-only.jpg"));
}

TEST_F(CliTest, DateBoundsAreInclusiveAndUndatedPhotosAlwaysCome) {
    CopySamplesToCard();
    long dated2008 = 0, undated = 0;
    for (const Sample& s : LoadSamples()) {
        if (s.Folder().rfind("2008-", 0) == 0) ++dated2008;
        if (s.Folder() == "YYYY-MM-DD") ++undated;
    }
    // Canon_40D is of 2008-05-30 and Panasonic_DMC-FZ30 of 2008-07-16.
    const Outcome o = Run({"--from", "2008-01-01", "--to", "2008-07-16", card_, dest_});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(Count(o.out, "gefunden:"), dated2008 + undated);
    EXPECT_TRUE(fs::exists(dest_ + "/2008-07-16/Panasonic_DMC-FZ30.jpg"));
    EXPECT_FALSE(fs::exists(dest_ + "/2026-11-24"));
}

TEST_F(CliTest, TodayTakesTheLocalDateAndASourceWithoutDcimIsWalkedItself) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char exifDay[11], folder[11];
    std::strftime(exifDay, sizeof exifDay, "%Y:%m:%d", &local);
    std::strftime(folder, sizeof folder, "%Y-%m-%d", &local);
    auto write = [](const std::string& path, const std::string& date) {
        ExifBlock block(false);
        block.Ifd(8, {{0x9003, 100}}).Text(100, date + " 08:00:00");
        WriteBytes(path, Jpeg(block.Window()));
    };
    write(card_ + "/heute.jpg", exifDay);
    write(card_ + "/sub/alt.jpg", "2001:01:01");

    const Outcome o = Run({"--today", card_, dest_});

    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(Count(o.out, "gefunden:"), 1);
    EXPECT_TRUE(fs::exists(dest_ + "/" + folder + "/heute.jpg"));
}

TEST_F(CliTest, AFailedCopyIsNamedAndTheRunGoesOn) {
    CopySamplesToCard();
    // A file where Canon_40D's day folder would be: that copy cannot succeed.
    fs::create_directories(dest_);
    std::ofstream(dest_ + "/2008-05-30") << "im Weg";

    const Outcome o = Run({card_, dest_});

    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.err, HasSubstr(card_ + "/DCIM/100CANON/Canon_40D.jpg"));
    EXPECT_EQ(Count(o.out, "fehlgeschlagen:"), 1);
    EXPECT_EQ(Count(o.out, "kopiert:"), static_cast<long>(LoadSamples().size()) - 1);
    EXPECT_EQ(Count(o.out, "vorhanden:"), 0);
    EXPECT_EQ(ReadFile(dest_ + "/2008-05-30"), "im Weg");
}

TEST_F(CliTest, ADestinationThatCannotBeMadeEndsTheRunBeforeAnyCopy) {
    CopySamplesToCard();
    std::ofstream(root_ + "/a-file") << "x";
    const Outcome o = Run({card_, root_ + "/a-file/Fotos"});
    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.err, HasSubstr(root_ + "/a-file/Fotos"));
    EXPECT_THAT(o.out, IsEmpty());
}

TEST_F(CliTest, ADestinationInsideTheSourceIsRefusedBeforeAnythingIsWritten) {
    CopySamplesToCard();
    fs::create_directory_symlink(card_, root_ + "/card-link");
    const auto before = ListTree(card_);
    for (const std::string& dest : {card_, card_ + "/", card_ + "/Fotos", card_ + "/DCIM/Fotos",
                                    root_ + "/card-link/Fotos", card_ + "/../card/x"}) {
        SCOPED_TRACE(dest);
        const Outcome o = Run({card_, dest});
        EXPECT_EQ(o.status, 2);
        EXPECT_THAT(o.err, HasSubstr("ZIEL liegt in QUELLE"));
        EXPECT_EQ(ListTree(card_), before);
    }
    // Beside the card is fine.
    EXPECT_EQ(Run({card_, root_ + "/card-photos"}).status, 0);
}

TEST_F(CliTest, EntriesLeftOutOfTheCardMakeTheRunFail) {
    CopySamplesToCard();
    std::ofstream(root_ + "/private.txt") << "geheim";
    fs::create_symlink(root_ + "/private.txt", card_ + "/DCIM/100CANON/IMG_9999.JPG");

    const Outcome o = Run({card_, dest_});

    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.err, HasSubstr("ausgelassen: " + card_ + "/DCIM/100CANON/IMG_9999.JPG: symbolische Verknüpfung"));
    EXPECT_EQ(Count(o.out, "kopiert:"), static_cast<long>(LoadSamples().size()));
    EXPECT_EQ(Count(o.out, "fehlgeschlagen:"), 0);
    for (const std::string& path : ListTree(dest_)) EXPECT_THAT(path, Not(HasSubstr("IMG_9999"))) << path;
}

TEST_F(CliTest, ControlCharactersOfCardNamesArePrintedEscaped) {
    fs::create_directories(card_ + "/DCIM");
    fs::copy_file(kSamples + "Canon_40D.jpg", card_ + "/DCIM/IMG\x1b[2J\x07.JPG");

    const Outcome o = Run({"--dry-run", card_, dest_});

    EXPECT_EQ(o.status, 0);
    EXPECT_THAT(o.out, HasSubstr("IMG\\x1b[2J\\x07.JPG"));
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(o.out.find('\x07'), std::string::npos);
}

}  // namespace
}  // namespace tagablage::test
