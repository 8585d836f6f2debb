// tagablage-cli as a process: usage errors, real runs on the camera
// samples, runs where everything is present, dry runs and failed copies,
// --quiet, --json, and the system's reasons in the user's language.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/securebits.h>
#include <locale.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CameraSource.h"
#include "tests/support/ExifBuilder.h"
#include "tests/support/Samples.h"
#include "tests/support/TempDir.h"

// Drives the built command-line program as a child process against a temporary card and
// destination, and judges it by exit status, both output streams and the files it leaves. A test
// fills the card, runs the program one or more times and matches each result as text or as parsed
// JSON. A run's output passes through two files in the test's own folder, which the next run
// overwrites, so results are read back at once. A few tests need no process and call the functions
// that choose or list cameras directly.
extern char** environ;

namespace tagablage::test {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// What one run left behind. The status keeps -1 when the child could not be started or was ended
// by a signal; the tests expect 0 to 3, so such a run never passes as an expected result.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// The value printed behind a label such as "kopiert:"; -1 when missing.
long Count(const std::string& out, const std::string& label) {
    // The label must stand at the very start of a line, so "kopiert:" does not match inside "zu
    // kopieren:". std::stol skips the blanks after the label and stops at the first character that
    // is no digit. Since a missing line gives -1, a test that expects 0 also proves that the line
    // was printed.
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(label, 0) == 0) return std::stol(line.substr(label.size()));
    return -1;
}

// The test framework builds a new fixture for each test, so no test sees the files of another.
// Tests that need several runs make them in one body and rely on what the earlier run filed.
class CliTest : public ::testing::Test {
protected:
    // Sets up names only: neither the card nor the destination exists yet. Tests fill the card
    // themselves, and several check afterwards that the destination is still absent, so creating
    // it here would break them.
    CliTest() : root_(temp_.path()), card_(root_ + "/card"), dest_(root_ + "/Fotos") {}

    // The camera samples in card/DCIM/100CANON, writable as on a card.
    void CopySamplesToCard() {
        // Call this once per test, on a card without the samples: fs::copy_file without options
        // throws when the target exists. The owner's write bit is added because the copy takes
        // over the sample's permissions, which may be read-only.
        fs::create_directories(card_ + "/DCIM/100CANON");
        for (const Sample& s : LoadSamples()) {
            const std::string target = card_ + "/DCIM/100CANON/" + s.file;
            fs::copy_file(kSamples + s.file, target);
            fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
        }
    }

    // The ways in which one run differs from the caller's surroundings; How{} changes nothing.
    // Tests fill it by position, as in How{{"LC_ALL=C"}, true} or How{{...}, false, 8192}, so the
    // order of the members is part of its use and new ones belong at the end.
    struct How {
        // Set in place of the caller's locale variables, which are dropped.
        std::vector<std::string> locale;
        // Without the rights of root, so that permissions apply as to a user.
        bool unprivileged = false;
        // Larger files cannot be written (EFBIG); 0: no limit.
        rlim_t fileSizeLimit = 0;
        // Added to the caller's environment ("NAME=value").
        std::vector<std::string> environment{};
    };

    Outcome Run(const std::vector<std::string>& args) { return Run(args, How{}); }

    // Builds the argument and environment lists first, then forks, lets the child redirect itself
    // and execute the program, waits, and reads the two files back. Files instead of pipes let the
    // parent wait first: a child with much output cannot block on a full pipe. Both files lie in
    // root_ beside the card and the destination, and each run truncates them.
    Outcome Run(const std::vector<std::string>& args, const How& how) {
        const std::string outPath = root_ + "/stdout", errPath = root_ + "/stderr";
        std::vector<std::string> all{TAGABLAGE_CLI};
        all.insert(all.end(), args.begin(), args.end());
        // execve wants pointers to writable characters with a null pointer at the end. They point
        // into the strings of `all`, which therefore must not grow or change from here until the
        // child has started.
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        // Inherited locale variables are dropped only when the test sets its own. The prefix
        // "LANG" also catches LANGUAGE, which gettext ranks above LC_ALL when it picks a message
        // language, so a developer's LANGUAGE cannot change the texts a test compares.
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!how.locale.empty() && (entry.rfind("LANG", 0) == 0 || entry.rfind("LC_", 0) == 0)) continue;
            env.push_back(entry);
        }
        env.insert(env.end(), how.locale.begin(), how.locale.end());
        env.insert(env.end(), how.environment.begin(), how.environment.end());
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        Outcome outcome;
        const pid_t pid = ::fork();
        // Reported without a fatal assertion, since those cannot be used in a function that
        // returns a value. The caller gets the outcome with status -1 and fails on its own
        // expectation too.
        if (pid < 0) {
            ADD_FAILURE() << "cannot start " << TAGABLAGE_CLI;
            return outcome;
        }
        if (pid == 0) {
            // From here to execve the code runs in the child. It leaves through _exit, not exit,
            // so that it does not run the test program's exit handlers or write out its copied
            // stream buffers a second time. 126 means that the redirection or the limit failed,
            // 127 that the program could not be executed.
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
            // Root keeps its uid but gets no capabilities from exec.
            if (how.unprivileged && ::geteuid() == 0 && ::prctl(PR_SET_SECUREBITS, SECBIT_NOROOT) != 0)
                ::_exit(kCannotDropRights);
            // The limit and the ignored signal both survive execve, so they hold for the program
            // itself. The limit applies to each file the program writes, including the two that
            // take its standard output and standard error; what a limited run prints must fit in
            // it as well.
            if (how.fileSizeLimit != 0) {
                const rlimit limit{how.fileSizeLimit, how.fileSizeLimit};
                ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
            }
            ::execve(TAGABLAGE_CLI, argv.data(), envp.data());
            ::_exit(127);
        }
        // Only after the child has ended are its output files complete, so the wait comes before
        // reading them.
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal has no exit status. It becomes -1, so a crash cannot be
        // mistaken for a run that reported a failure with status 1.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = ReadFile(outPath);
        outcome.err = ReadFile(errPath);
        return outcome;
    }

    // Differs from 126 and 127 and from the statuses that the tests expect of the program. A test
    // can so tell "this machine does not let rights be dropped" from a wrong result, and skip
    // itself.
    static constexpr int kCannotDropRights = 125;

    // The order of these members matters: root_ is built from temp_, and card_ and dest_ from
    // root_, and members are initialised in the order they are declared. Moving temp_ below the
    // strings would make them read an object that is not built yet.
    TempDir temp_;
    std::string root_, card_, dest_;
};

TEST_F(CliTest, UsageErrorsNameTheBadArgument) {
    // The card is filled and valid, so the one thing wrong in a case is the argument it is about.
    // With an empty card a case could fail for another reason.
    CopySamplesToCard();
    std::ofstream(root_ + "/a-file") << "x";
    const std::string photo = card_ + "/DCIM/100CANON/Nikon_D70.jpg";
    // One command line and the part of the message that shows the right argument was blamed, not
    // merely that something was refused.
    struct Case {
        std::vector<std::string> args;
        std::string named;  // what the message must hold
    };
    // The cases cover unknown options, an option without its value, values given to options that
    // take none, impossible or badly written dates, options that exclude each other, and missing,
    // surplus or empty paths. 2023-02-29 is refused because 2023 is not divisible by 4, and
    // 2024-1-1 because month and day need two digits. --from 2024-05-02 with --to 2024-05-01 is a
    // reversed period.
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
        {{"--quiet=ja", card_, dest_}, "--quiet"},
        {{"--verbose", "-q", card_, dest_}, "--quiet"},
        {{"--json", "--verbose", card_, dest_}, "--json"},
        {{"--check", "--dry-run", card_, dest_}, "--dry-run"},
        {{"--check", card_}, "ZIEL fehlt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome o = Run(c.args);
        // Status 2 is kept for wrong usage; a run that started and then failed ends with 1.
        // Standard output stays empty even with --json, so a script never takes an error for a
        // document.
        EXPECT_EQ(o.status, 2);
        EXPECT_THAT(o.err, HasSubstr(c.named));
        EXPECT_THAT(o.out, IsEmpty());
    }
    // One check after the loop is enough, since a case that copied anything would have made the
    // destination. It must come before the run below, which is a valid one and may create it.
    EXPECT_FALSE(fs::exists(dest_)) << "no usage error copies anything";
    EXPECT_EQ(Run({"--from", "2024-02-29", "--to", "2024-02-29", card_, dest_}).status, 0)
        << "a leap day, and one day as both bounds";
}

// The version output is compared whole, so a new version number needs a change here. The help text
// is searched for JSON field names such as found, sourceBytes and allSafe besides options: the
// document's fields must be described there.
TEST_F(CliTest, HelpAndVersion) {
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tagablage-cli 1.6.0.0\n");
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--dry-run", "--quiet", "--json", "found", "sourceBytes", "--check", "allSafe"})
        EXPECT_THAT(help.out, HasSubstr(option));
}

TEST_F(CliTest, FilesTheSamplesByDayAndFindsThemPresentTheSecondTime) {
    CopySamplesToCard();
    const std::vector<Sample> samples = LoadSamples();

    const Outcome first = Run({card_, dest_});

    // The program's own error text is added to the assertion, so a failing run shows its reason in
    // the test's log.
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_THAT(first.err, IsEmpty()) << "no progress line when standard error is no terminal";
    // Found, copied, present and failed are checked together: on a fresh destination each photo
    // found is copied, whether or not it has a date.
    EXPECT_EQ(Count(first.out, "gefunden:"), static_cast<long>(samples.size()));
    EXPECT_EQ(Count(first.out, "kopiert:"), static_cast<long>(samples.size()));
    EXPECT_EQ(Count(first.out, "vorhanden:"), 0);
    EXPECT_EQ(Count(first.out, "fehlgeschlagen:"), 0);
    EXPECT_THAT(first.out, Not(HasSubstr("geblieben"))) << "nothing stayed on the card: no line for it";
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        const std::string copy = dest_ + "/" + s.Folder() + "/" + s.file;
        // Fatal when the copy is not there, because the mode and the content checked next would
        // mean nothing.
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        // No write bit may be set for owner, group or others. The card's file was given owner
        // write, so the program must have removed it: a copy with mode 0644 would give 0644 & 0222
        // = 0200 and fail.
        EXPECT_EQ(st.st_mode & 0222, 0u);
        // Compared with the original sample instead of the file on the card, so that a run which
        // damaged its source and copied the damage would be noticed.
        EXPECT_EQ(ReadFile(copy), ReadFile(kSamples + s.file));
    }

    // The same command on an unchanged card and a filled destination. All photos must move from
    // the copied count to the present count, which shows that a repeated run recognises its own
    // copies.
    const Outcome second = Run({card_, dest_});

    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(Count(second.out, "gefunden:"), static_cast<long>(samples.size()));
    EXPECT_EQ(Count(second.out, "kopiert:"), 0);
    EXPECT_EQ(Count(second.out, "vorhanden:"), static_cast<long>(samples.size()));
}

// The samples behind libgphoto2's camera driver that serves a folder.
TEST_F(CliTest, ACameraAsSourceFilesItsPhotosAndFindsThemPresent) {
    CopySamplesToCard();
    const std::vector<Sample> samples = LoadSamples();
    // The text after "camera:" is a port of the camera library, here "disk:" with a folder. The
    // whole camera path can so be tested without a device attached.
    const std::string camera = "camera:disk:" + card_;

    const Outcome first = Run({camera, dest_});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(Count(first.out, "kopiert:"), static_cast<long>(samples.size()));
    for (const Sample& s : samples)
        EXPECT_EQ(ReadFile(dest_ + "/" + s.Folder() + "/" + s.file), ReadFile(kSamples + s.file)) << s.file;

    // The second run has to recognise copies although the photos come through the camera driver,
    // not from a file path.
    const Outcome second = Run({camera, dest_});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(Count(second.out, "kopiert:"), 0);
    EXPECT_EQ(Count(second.out, "vorhanden:"), static_cast<long>(samples.size()));

    // One that is not there: said plainly, nothing copied.
    const Outcome gone = Run({"camera:disk:" + root_ + "/unplugged", root_ + "/other"});
    // A camera that cannot be reached gives 1, not 2: the command line was well formed. A plain
    // source folder that does not exist is a usage error with status 2.
    EXPECT_EQ(gone.status, 1);
    EXPECT_THAT(gone.err, HasSubstr("nicht erreichbar"));
    // 2008-05-30 is the day of Canon_40D, so this folder would appear if the samples had been
    // copied after all.
    EXPECT_FALSE(fs::exists(root_ + "/other/2008-05-30"));

    // What is attached to the machine is unknown, so the test asks only that the list succeeds and
    // prints something.
    const Outcome list = Run({"--list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_FALSE(list.out.empty());
}

// A folder served as a camera through the environment counts as the
// window counts it: listed, and the only camera for "camera:".
TEST_F(CliTest, FoldersServedAsCamerasByTheEnvironmentAreListedAndChosen) {
    CopySamplesToCard();
    How served;
    // Three entries separated by semicolons. The first two are listed, also /nowhere, which shows
    // that the list does not require the folder to exist; the third has no port form and is
    // dropped without making the command fail.
    served.environment = {"TAGABLAGE_CAMERA_PORTS=disk:" + card_ + ";disk:/nowhere;not-a-port"};
    const Outcome list = Run({"--list"}, served);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_THAT(list.out, HasSubstr("Kamera  camera:disk:" + card_ + "  (Directory Browse)\n"));
    EXPECT_THAT(list.out, HasSubstr("Kamera  camera:disk:/nowhere  (Directory Browse)\n"));
    EXPECT_THAT(list.out, Not(HasSubstr("not-a-port")));

    // Just one folder is served now, so "camera:" with no name has one candidate. With both
    // folders from above the choice would be ambiguous.
    served.environment = {"TAGABLAGE_CAMERA_PORTS=disk:" + card_};
    const Outcome run = Run({"camera:", dest_}, served);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Count(run.out, "kopiert:"), static_cast<long>(LoadSamples().size()));
}

// An empty wish takes the camera when there is just one. "pixel" matches part of "Google Pixel 7"
// regardless of case, while "o" occurs in both names and is refused as ambiguous. A wish in port
// form is compared with the ports, so usb:009,009 fails; disk:/media/x is accepted although it is
// not among the cameras found.
TEST(CameraChoiceTest, PicksTheCameraByNameOrPort) {
    const std::vector<GphotoCamera::Found> two = {{"Google Pixel 7", "usb:001,007"}, {"Canon EOS 40D", "usb:002,003"}};
    const std::vector<GphotoCamera::Found> one = {two[0]};
    const struct {
        std::string wanted;
        std::vector<GphotoCamera::Found> found;
        std::string port;   // the one chosen; empty: none
        std::string error;  // a part of the reason when none
    } cases[] = {
        {"", one, "usb:001,007", ""},
        {"", two, "", "mehrere Kameras"},
        {"", {}, "", "keine Kamera gefunden"},
        {"pixel", two, "usb:001,007", ""},
        {"CANON EOS 40D", two, "usb:002,003", ""},
        {"o", two, "", "mehrere Kameras passen"},
        {"Nikon", two, "", "keine Kamera \"Nikon\""},
        {"usb:002,003", two, "usb:002,003", ""},
        {"usb:009,009", two, "", "keine Kamera an usb:009,009"},
        {"disk:/media/x", {}, "disk:/media/x", ""},
    };
    // Port and error exclude each other: a chosen port comes with an empty error, and a refusal
    // leaves the port empty and says why. Both are checked in each case.
    for (const auto& c : cases) {
        const cli::CameraChoice choice = cli::ChooseCamera(c.wanted, c.found);
        EXPECT_EQ(choice.port, c.port) << c.wanted;
        if (c.error.empty())
            EXPECT_EQ(choice.error, "") << c.wanted;
        else
            EXPECT_THAT(choice.error, HasSubstr(c.error)) << c.wanted;
    }
}

// USB is searched for cameras only while the system shows a device that
// can be one, as the window does; folders served as cameras are there
// either way.
TEST(CameraSourceTest, SearchesUsbOnlyWhenADeviceCanBeACamera) {
    // The value is copied before it is changed, because the pointer from getenv may no longer hold
    // the old text after setenv. The pointer itself is used later just to tell whether the
    // variable existed.
    const char* before = std::getenv("TAGABLAGE_CAMERA_PORTS");
    const std::string kept = before ? before : "";
    ::setenv("TAGABLAGE_CAMERA_PORTS", "disk:/media/served", 1);
    const std::vector<GphotoCamera::Found> onUsb = {{"Canon EOS 40D", "usb:002,003"}};
    for (const bool cameraLike : {false, true}) {
        SCOPED_TRACE(cameraLike ? "a camera-like device" : "none");
        // Counts how often the search function is called. The result alone would not show a
        // needless search whose cameras were thrown away.
        int searches = 0;
        const std::vector<GphotoCamera::Found> found = cli::CamerasThere([cameraLike] { return cameraLike; },
                                                                         [&] {
                                                                             ++searches;
                                                                             return onUsb;
                                                                         });
        EXPECT_EQ(searches, cameraLike ? 1 : 0);
        std::vector<std::string> ports;
        for (const auto& camera : found) ports.push_back(camera.port);
        // The order is part of the expectation: cameras found on USB come first, then the served
        // folders. Without a camera-like device the served folder is still there.
        const std::vector<std::string> expected =
            cameraLike ? std::vector<std::string>{"usb:002,003", "disk:/media/served"}
                       : std::vector<std::string>{"disk:/media/served"};
        EXPECT_EQ(ports, expected);
    }
    // The environment belongs to the whole test process and Run passes it on to its children, so a
    // value left here would reach later tests. An unset variable and an empty one both leave
    // `kept` empty; `before` tells them apart.
    if (before)
        ::setenv("TAGABLAGE_CAMERA_PORTS", kept.c_str(), 1);
    else
        ::unsetenv("TAGABLAGE_CAMERA_PORTS");
}

TEST_F(CliTest, DryRunShowsEachOutcomeAndCopiesNothing) {
    CopySamplesToCard();
    const Outcome dry = Run({"--dry-run", card_, dest_});
    EXPECT_EQ(dry.status, 0);
    // Not even the destination folder may be made: a dry run that created it would have written
    // something.
    EXPECT_FALSE(fs::exists(dest_));
    // The whole line is compared, from the outcome word to the planned target, so the day folder
    // worked out for the photo is checked as well.
    EXPECT_THAT(dry.out, HasSubstr("kopieren   " + card_ + "/DCIM/100CANON/Nikon_D70.jpg -> " + dest_ +
                                   "/2008-03-15/Nikon_D70.jpg\n"));
    EXPECT_EQ(Count(dry.out, "zu kopieren:"), static_cast<long>(LoadSamples().size()));

    // Fatal on failure, because the next dry run is only meaningful when the photos have been
    // filed. The same command must then call the same photo present.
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
    // The bound leaves Nikon_D70 of 2008-03-15 outside and takes Canon_40D of 2008-05-30 on the
    // bound itself. Both get a line, since the days are told for filtered photos too.
    const Outcome o = Run({"--verbose", "--from", "2008-05-30", card_, dest_});
    EXPECT_EQ(o.status, 0);
    const std::string dir = card_ + "/DCIM/100CANON/";
    EXPECT_THAT(o.out, HasSubstr("Tag 2008-05-30  " + dir + "Canon_40D.jpg\n"));
    EXPECT_THAT(o.out, HasSubstr("Tag 2008-03-15  " + dir + "Nikon_D70.jpg\n")) << "filtered out, still told";
    // The reason separates two kinds of undated photo: this one has an Exif block without a
    // capture date, while the small file written above has no such block at all.
    EXPECT_THAT(o.out, HasSubstr("Tag YYYY-MM-DD  " + dir +
                                 "Canon_40D_photoshop_import.jpg  (ohne Datum: kein Aufnahmedatum "
                                 "(DateTimeOriginal) im Exif-Block)\n"));
    EXPECT_THAT(o.out, HasSubstr("Tag YYYY-MM-DD  " + dir +
                                 "jfif-only.jpg  (ohne Datum: kein APP1-Abschnitt am Anfang der Datei)\n"));
    // Photos without a date pass the filter and are filed in a folder whose name is literally
    // YYYY-MM-DD.
    EXPECT_TRUE(fs::exists(dest_ + "/YYYY-MM-DD/jfif-only.jpg"));
}

TEST_F(CliTest, DateBoundsAreInclusiveAndUndatedPhotosAlwaysCome) {
    CopySamplesToCard();
    // The expected count is worked out from the sample list: all samples of 2008 plus the undated
    // ones. This holds as long as no sample of 2008 is dated after the upper bound, 2008-07-16; a
    // later one would be counted here but left out by the run.
    long dated2008 = 0, undated = 0;
    for (const Sample& s : LoadSamples()) {
        if (s.Folder().rfind("2008-", 0) == 0) ++dated2008;
        if (s.Folder() == "YYYY-MM-DD") ++undated;
    }
    // Canon_40D is of 2008-05-30 and Panasonic_DMC-FZ30 of 2008-07-16.
    const Outcome o = Run({"--from", "2008-01-01", "--to", "2008-07-16", card_, dest_});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(Count(o.out, "gefunden:"), dated2008 + undated);
    // The photo dated on the upper bound itself is copied, and a day far beyond it gets no folder.
    EXPECT_TRUE(fs::exists(dest_ + "/2008-07-16/Panasonic_DMC-FZ30.jpg"));
    EXPECT_FALSE(fs::exists(dest_ + "/2026-11-24"));
}

TEST_F(CliTest, TodayTakesTheLocalDateAndASourceWithoutDcimIsWalkedItself) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Room for ten characters and the terminating zero. The same day is needed twice: with colons
    // as Exif stores it and with hyphens as the day folder is named, for example 2024:05:01 and
    // 2024-05-01.
    char exifDay[11], folder[11];
    std::strftime(exifDay, sizeof exifDay, "%Y:%m:%d", &local);
    std::strftime(folder, sizeof folder, "%Y-%m-%d", &local);
    // Writes a small JPEG whose Exif block holds one capture date. The directory entry and the
    // text use the same offset, 100, so the two must be changed together.
    auto write = [](const std::string& path, const std::string& date) {
        ExifBlock block(false);
        block.Ifd(8, {{0x9003, 100}}).Text(100, date + " 08:00:00");
        WriteBytes(path, Jpeg(block.Window()));
    };
    // Both photos lie outside any DCIM folder, one at the top of the card and one in a subfolder.
    // The run can find them only by walking the source itself.
    write(card_ + "/heute.jpg", exifDay);
    write(card_ + "/sub/alt.jpg", "2001:01:01");

    const Outcome o = Run({"--today", card_, dest_});

    EXPECT_EQ(o.status, 0);
    // The count is taken after the date filter: the photo of 2001 does not add to it.
    EXPECT_EQ(Count(o.out, "gefunden:"), 1);
    EXPECT_TRUE(fs::exists(dest_ + "/" + folder + "/heute.jpg"));
}

TEST_F(CliTest, AFailedCopyIsNamedAndTheRunGoesOn) {
    CopySamplesToCard();
    // A file where Canon_40D's day folder would be: that copy cannot succeed.
    fs::create_directories(dest_);
    // A plain file under the name of the day folder makes that folder impossible, for any user
    // including root. A permission would not stop root.
    std::ofstream(dest_ + "/2008-05-30") << "im Weg";

    const Outcome o = Run({card_, dest_});

    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.err, HasSubstr(card_ + "/DCIM/100CANON/Canon_40D.jpg"));
    EXPECT_EQ(Count(o.out, "fehlgeschlagen:"), 1);
    // One less than all samples: the expectation rests on Canon_40D being the one sample of
    // 2008-05-30. Were there a second, two copies would fail.
    EXPECT_EQ(Count(o.out, "kopiert:"), static_cast<long>(LoadSamples().size()) - 1);
    EXPECT_EQ(Count(o.out, "vorhanden:"), 0);
    // The file in the way keeps its content; the program may neither replace nor remove it to make
    // room.
    EXPECT_EQ(ReadFile(dest_ + "/2008-05-30"), "im Weg");
}

TEST_F(CliTest, ADestinationThatCannotBeMadeEndsTheRunBeforeAnyCopy) {
    CopySamplesToCard();
    std::ofstream(root_ + "/a-file") << "x";
    // The destination's parent is a plain file, so no folder can be made below it. This comes to
    // light when the run starts and gives status 1, unlike a destination that is itself a file,
    // which is refused as wrong usage with 2.
    const Outcome o = Run({card_, root_ + "/a-file/Fotos"});
    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.err, HasSubstr(root_ + "/a-file/Fotos"));
    EXPECT_THAT(o.out, IsEmpty());
}

TEST_F(CliTest, ADestinationInsideTheSourceIsRefusedBeforeAnythingIsWritten) {
    CopySamplesToCard();
    // A second way into the card under another name. Comparing the paths as text would miss it, so
    // the program has to find out where the destination really leads.
    fs::create_directory_symlink(card_, root_ + "/card-link");
    const auto before = ListTree(card_);
    // The destinations are the card itself, the card with a trailing slash, folders in it that do
    // not exist yet, one reached through the link and one reached through "..". The last run of
    // this test is the counterpart: "card-photos" begins with the same letters as "card" but lies
    // beside it, and must be accepted.
    for (const std::string& dest : {card_, card_ + "/", card_ + "/Fotos", card_ + "/DCIM/Fotos",
                                    root_ + "/card-link/Fotos", card_ + "/../card/x"}) {
        SCOPED_TRACE(dest);
        const Outcome o = Run({card_, dest});
        EXPECT_EQ(o.status, 2);
        EXPECT_THAT(o.err, HasSubstr("ZIEL liegt in QUELLE"));
        // Compared after each refusal, so the trace names the destination that left something on
        // the card.
        EXPECT_EQ(ListTree(card_), before);
    }
    // Nor into a folder served as a camera, whose next run would walk its
    // own copies.
    const Outcome served = Run({"camera:disk:" + card_, card_ + "/Fotos"});
    EXPECT_EQ(served.status, 2);
    EXPECT_THAT(served.err, HasSubstr("ZIEL liegt in QUELLE"));
    EXPECT_EQ(ListTree(card_), before);
    // Beside the card is fine.
    EXPECT_EQ(Run({card_, root_ + "/card-photos"}).status, 0);
}

TEST_F(CliTest, EntriesLeftOutOfTheCardMakeTheRunFail) {
    CopySamplesToCard();
    std::ofstream(root_ + "/private.txt") << "geheim";
    // The link has a photo's name but leads to a text outside the card. Following it would file
    // the private text among the photos.
    fs::create_symlink(root_ + "/private.txt", card_ + "/DCIM/100CANON/IMG_9999.JPG");

    const Outcome o = Run({card_, dest_});

    // The run fails with 1 although no copy failed: an entry that could not be taken must not go
    // unnoticed. It is counted apart, so the failed count stays 0.
    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.err, HasSubstr("ausgelassen: " + card_ + "/DCIM/100CANON/IMG_9999.JPG: symbolische Verknüpfung"));
    EXPECT_EQ(Count(o.out, "kopiert:"), static_cast<long>(LoadSamples().size()));
    EXPECT_EQ(Count(o.out, "fehlgeschlagen:"), 0);
    for (const std::string& path : ListTree(dest_)) EXPECT_THAT(path, Not(HasSubstr("IMG_9999"))) << path;
}

TEST_F(CliTest, ControlCharactersOfCardNamesArePrintedEscaped) {
    fs::create_directories(card_ + "/DCIM");
    // The name holds an escape sequence that clears a terminal and a bell character. Both
    // hexadecimal escapes in the literal end at a character that is no hexadecimal digit, "[" and
    // ".", so no letter of the name is swallowed.
    fs::copy_file(kSamples + "Canon_40D.jpg", card_ + "/DCIM/IMG\x1b[2J\x07.JPG");

    const Outcome o = Run({"--dry-run", card_, dest_});

    EXPECT_EQ(o.status, 0);
    // The expected text is the written-out form, a backslash followed by x1b, not the control
    // byte. The two searches after it make sure that the raw bytes appear nowhere else in the
    // output.
    EXPECT_THAT(o.out, HasSubstr("IMG\\x1b[2J\\x07.JPG"));
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(o.out.find('\x07'), std::string::npos);
}

TEST_F(CliTest, QuietPrintsNothingButProblems) {
    CopySamplesToCard();

    // Quiet wins over the list that a dry run otherwise prints; just the exit status is left to
    // report.
    const Outcome dry = Run({"-q", "--dry-run", card_, dest_});
    EXPECT_EQ(dry.status, 0);
    EXPECT_THAT(dry.out, IsEmpty());
    EXPECT_THAT(dry.err, IsEmpty());
    EXPECT_FALSE(fs::exists(dest_));

    const Outcome clean = Run({"--quiet", card_, dest_});
    EXPECT_EQ(clean.status, 0);
    EXPECT_THAT(clean.out, IsEmpty());
    EXPECT_THAT(clean.err, IsEmpty());
    for (const Sample& s : LoadSamples()) EXPECT_TRUE(fs::exists(dest_ + "/" + s.Folder() + "/" + s.file)) << s.file;

    // A failed copy and an entry left out still reach standard error.
    fs::remove_all(dest_);
    // An empty destination again, so that the photos filed by the run before do not count as
    // present and the file in the way can take the place of a day folder.
    fs::create_directories(dest_);
    std::ofstream(dest_ + "/2008-05-30") << "im Weg";
    // The link leads nowhere. It must still be reported as left out, which shows that the program
    // judges the link itself and not its target.
    fs::create_symlink(root_ + "/nirgends", card_ + "/DCIM/100CANON/IMG_9999.JPG");
    const Outcome failing = Run({"-q", card_, dest_});
    EXPECT_EQ(failing.status, 1);
    EXPECT_THAT(failing.out, IsEmpty());
    EXPECT_THAT(failing.err, HasSubstr("nicht kopiert: " + card_ + "/DCIM/100CANON/Canon_40D.jpg"));
    EXPECT_THAT(failing.err, HasSubstr("ausgelassen: " + card_ + "/DCIM/100CANON/IMG_9999.JPG"));
    EXPECT_TRUE(fs::exists(dest_ + "/2008-03-15/Nikon_D70.jpg")) << "the run went on";
}

// A parse error is recorded as a failure and an empty object returned, so the caller's value()
// calls yield their defaults and the remaining checks still run. Bad output is so reported with
// its full text instead of ending the test with an exception.
nlohmann::json ParseJson(const std::string& text) {
    try {
        return nlohmann::json::parse(text);  // rejects bytes that are not UTF-8
    } catch (const nlohmann::json::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << text;
        return nlohmann::json::object();
    }
}

// The entry of `list` whose `key` is `value`; null when there is none.
nlohmann::json Entry(const nlohmann::json& list, const std::string& key, const std::string& value) {
    for (const nlohmann::json& entry : list)
        if (entry.value(key, "") == value) return entry;
    // The list is printed with the failure, so the log shows what was there instead. On the null
    // value returned next, value() throws and ends the test; callers that want to go on check
    // is_null() first.
    ADD_FAILURE() << "no entry with " << key << " " << value << " in " << list.dump();
    return nullptr;
}

// Turns pairs of hexadecimal digits back into bytes, as "e4" into the single byte 0xE4. A last
// digit without a partner is ignored, and std::stoi throws when a pair does not begin with a
// hexadecimal digit.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST_F(CliTest, JsonListsCountsFailuresAndEntriesLeftOut) {
    CopySamplesToCard();
    const long samples = static_cast<long>(LoadSamples().size());
    fs::create_directories(dest_);
    std::ofstream(dest_ + "/2008-05-30") << "im Weg";
    fs::create_symlink(root_ + "/nirgends", card_ + "/DCIM/100CANON/IMG_9999.JPG");
    // Quotation marks and a backslash have to be escaped in JSON. The backslash also makes the
    // name unusable as part of a destination path, where it separates folders, so this photo is
    // left out and not copied.
    const std::string badName = card_ + "/DCIM/100CANON/Urlaub \"2008\"\\Tag 1.jpg";
    fs::copy_file(kSamples + "Nikon_D70.jpg", badName);

    const Outcome o = Run({"--json", card_, dest_});

    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.err, HasSubstr("nicht kopiert: ")) << "messages still go to standard error";
    const nlohmann::json doc = ParseJson(o.out);
    // The default given to value() is the opposite of what is expected, here and in the checks
    // below, so a key that is absent fails the test just like a wrong value.
    EXPECT_EQ(doc.value("dryRun", true), false);
    EXPECT_EQ(doc.value("end", ""), "complete");
    EXPECT_FALSE(doc.contains("planned"));
    EXPECT_FALSE(doc.contains("fault"));
    const nlohmann::json& counts = doc["counts"];
    // The link and the badly named photo are not among those found: the total stays at the number
    // of samples. It splits into samples - 1 copied and 1 failed, and the two entries are counted
    // under leftOut.
    EXPECT_EQ(counts.value("found", -1), samples);
    EXPECT_EQ(counts.value("copied", -1), samples - 1);
    EXPECT_EQ(counts.value("present", -1), 0);
    EXPECT_EQ(counts.value("failed", -1), 1);
    EXPECT_EQ(counts.value("leftOut", -1), 2);

    // Fatal, because the next line takes the first element.
    ASSERT_EQ(doc["failed"].size(), 1u);
    const nlohmann::json& failed = doc["failed"][0];
    EXPECT_EQ(failed.value("source", ""), card_ + "/DCIM/100CANON/Canon_40D.jpg");
    EXPECT_EQ(failed.value("target", ""), dest_ + "/2008-05-30/Canon_40D.jpg");
    // The error is the system's symbolic name, which begins with E. Which one it is depends on the
    // call that first meets the file in the way, so no particular name is required.
    EXPECT_THAT(failed.value("error", ""), ::testing::StartsWith("E"));
    EXPECT_THAT(failed.value("reason", ""), Not(IsEmpty()));

    ASSERT_EQ(doc["leftOut"].size(), 2u);
    EXPECT_EQ(Entry(doc["leftOut"], "path", card_ + "/DCIM/100CANON/IMG_9999.JPG").value("kind", ""), "link");
    EXPECT_EQ(Entry(doc["leftOut"], "path", badName).value("kind", ""), "badName");
    EXPECT_THAT(o.err, HasSubstr("ausgelassen: " + badName + ": ")) << "the name's own backslash, not a folder";
}

TEST_F(CliTest, FilesLeftOnTheCardAreSaidInOneClosingLineAndListedInJson) {
    const std::string folder = card_ + "/DCIM/100CANON/";
    fs::create_directories(folder);
    fs::copy_file(kSamples + "Canon_40D.jpg", folder + "IMG_0001.JPG");
    // One name holds the single byte 0xE4, which is not valid UTF-8 here, the other a backslash.
    // Neither could be filed as a photo without trouble, but as files that stay on the card they
    // are counted and named normally.
    const std::string latin1 = folder + "B\xE4r.NEF", backslash = folder + "a\\b.CR2";
    for (const std::string& name : {folder + "IMG_0001.CR2", folder + "IMG_0002.CR2", latin1, backslash,
                                    folder + "MVI_0003.MOV", folder + "MVI_0003.THM", folder + "IMG_0004.jpeg"})
        std::ofstream(name) << "x";

    // Not a failure: the copy rule takes only photos.
    const Outcome plain = Run({card_, dest_});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_THAT(plain.err, IsEmpty());
    EXPECT_EQ(Count(plain.out, "kopiert:"), 1);
    // Four RAW files (two numbered CR2, the NEF and the one with a backslash), one MOV and one
    // .jpeg. The THM file goes with the video of the same name and is not counted, so six of the
    // seven files written here are reported.
    EXPECT_THAT(plain.out,
                ::testing::EndsWith("\nauf der Karte geblieben: 4 RAW-Dateien, 1 Video, 1 andere Bilddatei\n"));

    const Outcome quiet = Run({"-q", card_, dest_});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_THAT(quiet.out, IsEmpty());

    const Outcome verbose = Run({"--verbose", card_, dest_});
    EXPECT_THAT(verbose.out, HasSubstr("bleibt auf der Karte  " + folder + "MVI_0003.MOV  (Video)\n"));
    // Even the detailed output does not mention the video's thumbnail file.
    EXPECT_THAT(verbose.out, Not(HasSubstr("THM")));

    const Outcome json = Run({"--json", "--dry-run", card_, dest_});
    EXPECT_EQ(json.status, 0);
    const nlohmann::json doc = ParseJson(json.out);
    // The object is compared as a whole, so the kind with no files must be present with 0, and an
    // unexpected further kind would fail.
    EXPECT_EQ(doc["counts"]["leftOnCard"], nlohmann::json::parse(R"({"raw": 4, "video": 1, "image": 1, "other": 0})"));
    ASSERT_EQ(doc["leftOnCard"].size(), 6u);
    EXPECT_EQ(Entry(doc["leftOnCard"], "path", folder + "IMG_0001.CR2").value("kind", ""), "raw");
    EXPECT_EQ(Entry(doc["leftOnCard"], "path", folder + "MVI_0003.MOV").value("kind", ""), "video");
    EXPECT_EQ(Entry(doc["leftOnCard"], "path", folder + "IMG_0004.jpeg").value("kind", ""), "image");
    EXPECT_EQ(Entry(doc["leftOnCard"], "path", backslash).value("kind", ""), "raw") << "the name's own backslash";
    // JSON must be UTF-8, so the readable path has the replacement character U+FFFD (EF BF BD)
    // where the byte 0xE4 stood. The exact name is carried in hexadecimal beside it, and only that
    // leads back to the file.
    const nlohmann::json bear = Entry(doc["leftOnCard"], "path", folder + "B\xEF\xBF\xBDr.NEF");
    EXPECT_EQ(FromHex(bear.value("pathBytes", "")), latin1);
}

TEST_F(CliTest, JsonOfADryRunHoldsEachPhotosPlannedTarget) {
    CopySamplesToCard();
    const std::vector<Sample> samples = LoadSamples();

    const Outcome first = Run({"--json", "--dry-run", card_, dest_});

    EXPECT_EQ(first.status, 0);
    EXPECT_FALSE(fs::exists(dest_));
    nlohmann::json doc = ParseJson(first.out);
    EXPECT_EQ(doc.value("dryRun", false), true);
    // In a dry run the count called copied means what would be copied; the destination still does
    // not exist.
    EXPECT_EQ(doc["counts"].value("copied", -1), static_cast<long>(samples.size()));
    ASSERT_EQ(doc["planned"].size(), samples.size());
    for (const Sample& s : samples) {
        const nlohmann::json entry = Entry(doc["planned"], "source", card_ + "/DCIM/100CANON/" + s.file);
        EXPECT_EQ(entry.value("target", ""), dest_ + "/" + s.Folder() + "/" + s.file);
        EXPECT_EQ(entry.value("action", ""), "copy");
    }

    // The real run makes the next dry run find the photos present. Each planned entry then changes
    // its action from "copy" to "present".
    ASSERT_EQ(Run({"-q", card_, dest_}).status, 0);
    doc = ParseJson(Run({"--json", "-q", "--dry-run", card_, dest_}).out);  // -q leaves the document
    EXPECT_EQ(doc["counts"].value("present", -1), static_cast<long>(samples.size()));
    EXPECT_EQ(Entry(doc["planned"], "source", card_ + "/DCIM/100CANON/Nikon_D70.jpg").value("action", ""), "present");
}

TEST_F(CliTest, JsonCarriesAnyNameAsValidUtf8) {
    struct Case {
        std::string name;      // on the card
        std::string readable;  // in "source"; a name that is not UTF-8 also has its bytes in "sourceBytes"
    };
    const std::string bad = "\xEF\xBF\xBD";
    // Names that are valid UTF-8 come through unchanged. In the others each wrong byte gets its
    // own replacement character: two for the overlong C0 AF, three for the surrogate ED A0 80,
    // four for F4 90 80 80 and two for the cut-off E2 82.
    const Case cases[] = {
        {"IMG\x1b[2J\x07 \"zitiert\".JPG", "IMG\x1b[2J\x07 \"zitiert\".JPG"},
        {"B\xC3\xA4ume \xE2\x82\xAC \xF0\x9F\x98\x80.JPG", "B\xC3\xA4ume \xE2\x82\xAC \xF0\x9F\x98\x80.JPG"},
        {"latin1 B\xE4ume.JPG", "latin1 B" + bad + "ume.JPG"},
        {"overlong \xC0\xAF.JPG", "overlong " + bad + bad + ".JPG"},
        {"surrogate \xED\xA0\x80.JPG", "surrogate " + bad + bad + bad + ".JPG"},
        {"too high \xF4\x90\x80\x80.JPG", "too high " + bad + bad + bad + bad + ".JPG"},
        {"cut \xE2\x82.JPG", "cut " + bad + bad + ".JPG"},
    };
    fs::create_directories(card_ + "/DCIM");
    // The content is the same sample each time, so the files differ by name alone and share the
    // day folder 2008-05-30 expected below.
    for (const Case& c : cases) fs::copy_file(kSamples + "Canon_40D.jpg", card_ + "/DCIM/" + c.name);

    const Outcome o = Run({"--json", "--dry-run", card_, dest_});

    EXPECT_EQ(o.status, 0) << o.err;
    const nlohmann::json doc = ParseJson(o.out);
    EXPECT_EQ(doc["planned"].size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readable);
        const nlohmann::json entry = Entry(doc["planned"], "source", card_ + "/DCIM/" + c.readable);
        // Entry has already recorded the failure; going on lets the other names be checked too.
        if (entry.is_null()) continue;
        // A name that equals its readable form was valid UTF-8. The hexadecimal fields must then
        // be absent, so a script can take their presence as the sign that the readable path is not
        // exact.
        const bool utf8 = c.name == c.readable;
        EXPECT_EQ(entry.contains("sourceBytes"), !utf8);
        EXPECT_EQ(entry.contains("targetBytes"), !utf8);
        if (!utf8) {
            EXPECT_EQ(FromHex(entry.value("sourceBytes", "")), card_ + "/DCIM/" + c.name);
            EXPECT_EQ(FromHex(entry.value("targetBytes", "")), dest_ + "/2008-05-30/" + c.name);
        }
    }
    // A second, independent parser, where there is one.
    if (std::system("command -v python3 >/dev/null 2>&1") == 0) {
        // Reads the output file that the run above left in root_, so no other run may come
        // between. It also decodes the bytes strictly as UTF-8 before parsing.
        const std::string check =
            "python3 -c 'import json,sys; json.loads(sys.stdin.buffer.read().decode(\"utf-8\"))' < '" + root_ +
            "/stdout'";
        EXPECT_EQ(std::system(check.c_str()), 0) << o.out;
    }
}

TEST_F(CliTest, JsonTellsADestinationFaultWithTheSystemsReason) {
    CopySamplesToCard();
    std::ofstream(root_ + "/a-file") << "x";
    // LC_ALL=C fixes the system's messages to English, so the reason can be compared word for word
    // on any machine.
    const Outcome notMade = Run({"--json", card_, root_ + "/a-file/Fotos"}, How{{"LC_ALL=C"}});
    EXPECT_EQ(notMade.status, 1);
    nlohmann::json doc = ParseJson(notMade.out);
    EXPECT_EQ(doc.value("end", ""), "destinationFault");
    EXPECT_EQ(doc["fault"].value("error", ""), "ENOTDIR");
    EXPECT_EQ(doc["fault"].value("reason", ""), "Not a directory");
    // The fault is met before any photo is counted, so the document is complete in form but its
    // counts are 0.
    EXPECT_EQ(doc["counts"].value("found", -1), 0);

    fs::create_directories(dest_);
    // The folder can be read and entered but not written. Root would pass over these permissions,
    // hence the second value in How, which takes the special rights away.
    fs::permissions(dest_, fs::perms::owner_read | fs::perms::owner_exec);
    const Outcome readOnly = Run({"--json", card_, dest_}, How{{"LC_ALL=C"}, true});
    // The status came from the child before it became the program, so it says nothing about the
    // program; the first half of the test has already been checked.
    if (readOnly.status == kCannotDropRights) GTEST_SKIP() << "cannot run the program without root's rights";
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_THAT(readOnly.err, HasSubstr("in ZIEL kann nicht kopiert werden: Permission denied"));
    doc = ParseJson(readOnly.out);
    EXPECT_EQ(doc.value("end", ""), "destinationFault");
    EXPECT_EQ(doc["fault"].value("error", ""), "EACCES");
    EXPECT_EQ(doc["fault"].value("reason", ""), "Permission denied");
    EXPECT_EQ(doc["counts"].value("copied", -1), 0);
    // No copy, day folder or temporary file may remain from the attempt.
    EXPECT_TRUE(ListTree(dest_).empty());
}

TEST_F(CliTest, TheSystemsReasonsComeInTheUsersLanguage) {
    // de_DE.UTF-8 must be a generated locale (locale-gen, or LOCPATH) and
    // glibc's German messages installed (libc-l10n).
    locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    if (!german) GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine (locale -a)";
    // The texts are copied into strings before the locale is released, since what strerror_l
    // returns need not outlive it.
    const std::string notDir = ::strerror_l(ENOTDIR, german), denied = ::strerror_l(EACCES, german),
                      tooLarge = ::strerror_l(EFBIG, german);
    ::freelocale(german);
    // The locale can exist while its message catalogue does not; the C library then falls back to
    // English. Comparing with such texts would prove nothing about the language.
    if (notDir == "Not a directory")
        GTEST_SKIP() << "no German messages of the C library (/usr/share/locale/de/LC_MESSAGES/libc.mo)";
    CopySamplesToCard();
    std::ofstream(root_ + "/a-file") << "x";

    // Either variable must be enough. Run removes the caller's locale variables when the test
    // gives its own, so the LANG case is not overruled by an inherited LC_ALL.
    for (const char* setting : {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"}) {
        SCOPED_TRACE(setting);
        const Outcome o = Run({card_, root_ + "/a-file/Fotos"}, How{{setting}});
        EXPECT_EQ(o.status, 1);
        EXPECT_THAT(o.err, HasSubstr(": " + notDir + "\n"));
    }
    // "Die Datei ist zu groß": in UTF-8 also where LC_CTYPE is not set.
    const Outcome large = Run({"--json", card_, dest_}, How{{"LANG=C", "LC_MESSAGES=de_DE.UTF-8"}, false, 8192});
    EXPECT_EQ(large.status, 1);
    // The sample named here is larger than the limit of 8192 bytes, so writing its copy fails.
    // Other large samples may fail as well, which is why the number of failures is not checked.
    EXPECT_THAT(large.err, HasSubstr("/Canon_PowerShot_S40.jpg: " + tooLarge + "\n"));
    EXPECT_EQ(Entry(ParseJson(large.out)["failed"], "source", card_ + "/DCIM/100CANON/Canon_PowerShot_S40.jpg")
                  .value("reason", ""),
              tooLarge);
    // Photos under the limit may have been filed by the run above, so the destination is cleared
    // before the comparisons and the read-only case that follow.
    fs::remove_all(dest_);

    // The program's own output is the same in every language.
    const Outcome c = Run({"--dry-run", card_, dest_}, How{{"LC_ALL=C"}});
    const Outcome de = Run({"--dry-run", card_, dest_}, How{{"LC_ALL=de_DE.UTF-8"}});
    // Both runs see the same card and the same absent destination, so the language is the one
    // thing that could make the outputs differ.
    EXPECT_EQ(de.out, c.out);

    fs::create_directories(dest_);
    fs::permissions(dest_, fs::perms::owner_read | fs::perms::owner_exec);
    const Outcome readOnly = Run({"--json", card_, dest_}, How{{"LANG=de_DE.UTF-8"}, true});
    if (readOnly.status == kCannotDropRights) GTEST_SKIP() << "cannot run the program without root's rights";
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_THAT(readOnly.err, HasSubstr("in ZIEL kann nicht kopiert werden: " + denied + ":"));
    EXPECT_EQ(ParseJson(readOnly.out)["fault"].value("reason", ""), denied);
}
// A folder served as a camera keeps a card's rules: a link on it is left out
// and never followed, even one whose text is padded to its target's size
// (the driver checks the size it gets against the link's own); a hidden
// photo the camera does not hand out is named; and the camera's photos are
// shown where a user finds them, by the camera's name.
TEST_F(CliTest, AServedFolderFollowsNoLinkAndNamesWhatItLeavesOut) {
    fs::create_directories(card_ + "/DCIM/100CANON");
    fs::copy_file(kSamples + "Canon_40D.jpg", card_ + "/DCIM/100CANON/IMG_0001.JPG");
    fs::copy_file(kSamples + "Nikon_D70.jpg", card_ + "/DCIM/100CANON/.IMG_0002.JPG");
    // A text that no photo contains, repeated so that it can be searched for in each copy at the
    // end.
    const std::string secret = std::string(400, 's');
    WriteFile(root_ + "/secret", secret);
    std::string text = root_ + "/secret";
    // Leading slashes pad the link's text to 400 characters, the size of the secret file; with a
    // path of 30 characters, 370 are added. Several slashes at the start count as one, so the link
    // still leads there. The path itself must stay shorter than 400, or the subtraction would wrap
    // around.
    text.insert(0, secret.size() - text.size(), '/');
    fs::create_symlink(text, card_ + "/DCIM/100CANON/IMG_0003.JPG");
    fs::copy_file(kSamples + "Canon_40D.jpg", card_ + "/DCIM/100CANON/a\\b.JPG");
    // The one photo fails: a file holds its day folder's name.
    WriteFile(dest_ + "/2008-05-30", "x");

    const Outcome o = Run({"--json", "camera:disk:" + card_, dest_});

    EXPECT_EQ(o.status, 1) << o.err;
    const nlohmann::json doc = ParseJson(o.out);
    // Reported places begin with the camera's name, "Directory Browse", not with the port or the
    // folder given on the command line.
    const std::string place = "camera:Directory Browse/DCIM/100CANON/";
    EXPECT_EQ(Entry(doc["leftOut"], "path", place + "IMG_0003.JPG").value("kind", ""), "link");
    EXPECT_EQ(Entry(doc["leftOut"], "path", place + ".IMG_0002.JPG").value("kind", ""), "notOffered");
    EXPECT_EQ(Entry(doc["leftOut"], "path", place + "a\\b.JPG").value("kind", ""), "badName");
    EXPECT_EQ(Entry(doc["failed"], "source", place + "IMG_0001.JPG").value("target", ""),
              dest_ + "/2008-05-30/IMG_0001.JPG");
    EXPECT_THAT(o.err, HasSubstr("ausgelassen: " + place + "IMG_0003.JPG"));
    EXPECT_THAT(o.err, HasSubstr("nicht kopiert: " + place + "IMG_0001.JPG"));

    // With the obstacle gone the one proper photo can be copied, and the status is still 1 because
    // of the three entries left out.
    fs::remove(dest_ + "/2008-05-30");
    const Outcome again = Run({"camera:disk:" + card_, dest_});
    EXPECT_EQ(again.status, 1) << "entries were left out";
    EXPECT_EQ(Count(again.out, "kopiert:"), 1);
    EXPECT_EQ(ReadFile(dest_ + "/2008-05-30/IMG_0001.JPG"), ReadFile(kSamples + "Canon_40D.jpg"));
    // Searches all that was filed, not just the link's own name, so the secret would be found
    // under another name too.
    for (const std::string& path : ListTree(dest_))
        EXPECT_EQ(ReadFile(dest_ + "/" + path).find(secret), std::string::npos) << path;
}

TEST(ListSourcesTest, ControlCharactersOfMountPointsAndCamerasArePrintedEscaped) {
    TempDir temp;
    // The folder's name contains a line break followed by words that look like a camera entry.
    // Printed raw, it would add a line that no device stands for.
    const std::string card = temp.path() + "/CARD\nKamera  camera:usb:001,002  (forged)";
    fs::create_directories(card + "/DCIM");
    const std::vector<DriveEntry> drives = {
        DriveEntry{'E', card, DriveKind::Removable, "CARD (E:)", DriveIcon::SdCard},
        DriveEntry{'F', temp.path(), DriveKind::Fixed, "disk (F:)", DriveIcon::HardDisk},
    };
    std::ostringstream out;
    // The list goes to the stream it is given, so the test needs no process and can pass made-up
    // drives and cameras.
    cli::ListSources(out, drives, {{"Evil\rKarte   /etc", "usb:001,009"}});
    // Two lines come out: the line break turns into \x0a and the carriage return into \x0d inside
    // them. The fixed drive, which has no DCIM folder, is not listed.
    EXPECT_EQ(out.str(), "Karte   " + temp.path() +
                             "/CARD\\x0aKamera  camera:usb:001,002  (forged)\n"
                             "Kamera  camera:usb:001,009  (Evil\\x0dKarte   /etc)\n");
}

// The card check after a run: every photo proven, then one altered in the
// middle and one removed, in text and in JSON; nothing is ever written.
TEST_F(CliTest, CheckProvesEveryPhotoAndNamesThoseThatAreNot) {
    CopySamplesToCard();
    const long samples = static_cast<long>(LoadSamples().size());
    // A check before any run: each photo is missing, and the destination that does not exist is
    // not created to find this out.
    const Outcome never = Run({"--check", card_, dest_});
    EXPECT_EQ(never.status, 1);
    EXPECT_THAT(never.out, HasSubstr("fehlt:        " + card_ + "/DCIM/100CANON/Nikon_D70.jpg -> " + dest_ +
                                     "/2008-03-15/Nikon_D70.jpg\n"));
    EXPECT_FALSE(fs::exists(dest_)) << "the check made the destination";

    ASSERT_EQ(Run({"-q", card_, dest_}).status, 0);
    const std::vector<std::string> filed = ListTree(root_);
    const Outcome clean = Run({"--check", card_, dest_});
    EXPECT_EQ(clean.status, 0) << clean.err;
    // The complete output is this one sentence, so a clean result prints nothing that a user would
    // have to interpret.
    EXPECT_EQ(clean.out, "Alle " + std::to_string(samples) + " Fotos von QUELLE sind sicher in ZIEL.\n");
    EXPECT_THAT(clean.err, IsEmpty());

    // Same size, same first bytes, same time: only reading it whole tells.
    const std::string altered = dest_ + "/2008-05-30/Canon_40D.jpg";
    struct stat st {};
    ::stat(altered.c_str(), &st);
    // The program leaves its copies read-only, so the write bit is needed before the file can be
    // altered, at least when the test does not run as root.
    fs::permissions(altered, fs::perms::owner_write, fs::perm_options::add);
    std::string bytes = ReadFile(altered);
    // Flips a single bit in the middle, as 0x41 to 0x61. The size stays the same and the start of
    // the file is untouched, so a comparison of either would see no difference.
    bytes[bytes.size() / 2] ^= 0x20;
    std::ofstream(altered, std::ios::binary | std::ios::trunc) << bytes;
    // Writing has changed the modification time; the old access and modification times are put
    // back, in the order utimensat expects. The stream above was a temporary and is closed by now,
    // so no later write can change the time again.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, altered.c_str(), times, 0);
    fs::remove(dest_ + "/2008-03-15/Nikon_D70.jpg");
    // Taken after the damage is done, as the state that the checks below must leave as it is.
    const std::vector<std::string> before = ListTree(root_);

    const Outcome text = Run({"--check", card_, dest_});
    EXPECT_EQ(text.status, 1);
    EXPECT_THAT(text.out, HasSubstr("verschieden:  " + card_ + "/DCIM/100CANON/Canon_40D.jpg -> " + altered + "\n"));
    EXPECT_THAT(text.out, HasSubstr("fehlt:        " + card_ + "/DCIM/100CANON/Nikon_D70.jpg -> " + dest_ +
                                    "/2008-03-15/Nikon_D70.jpg\n"));
    // Two photos are no longer proven: the altered one and the removed one. With 10 samples the
    // line would begin "8 von 10".
    EXPECT_THAT(text.out, HasSubstr(std::to_string(samples - 2) + " von " + std::to_string(samples) +
                                    " Fotos sicher in ZIEL; 1 fehlen, 1 verschieden"));

    const Outcome quiet = Run({"--check", "-q", card_, dest_});
    EXPECT_EQ(quiet.status, 1);
    // With -q the problems move to standard error, so standard output stays empty while the
    // findings are still told.
    EXPECT_THAT(quiet.out, IsEmpty());
    EXPECT_THAT(quiet.err, HasSubstr("verschieden:  " + card_ + "/DCIM/100CANON/Canon_40D.jpg"));

    const Outcome json = Run({"--check", "--json", card_, dest_});
    EXPECT_EQ(json.status, 1);
    const nlohmann::json doc = ParseJson(json.out);
    EXPECT_EQ(doc.value("check", false), true);
    EXPECT_EQ(doc.value("end", ""), "complete");
    EXPECT_EQ(doc.value("allSafe", true), false);
    const nlohmann::json& counts = doc["counts"];
    // Each photo falls into one group: safe, missing, different or unreadable. Here samples - 2,
    // 1, 1 and 0 add up to the total; entries left out are counted apart.
    EXPECT_EQ(counts.value("photos", -1), samples);
    EXPECT_EQ(counts.value("safe", -1), samples - 2);
    EXPECT_EQ(counts.value("missing", -1), 1);
    EXPECT_EQ(counts.value("different", -1), 1);
    EXPECT_EQ(counts.value("unreadable", -1), 0);
    EXPECT_EQ(counts.value("leftOut", -1), 0);
    EXPECT_EQ(Entry(doc["different"], "source", card_ + "/DCIM/100CANON/Canon_40D.jpg").value("target", ""), altered);
    EXPECT_EQ(Entry(doc["missing"], "source", card_ + "/DCIM/100CANON/Nikon_D70.jpg").value("target", ""),
              dest_ + "/2008-03-15/Nikon_D70.jpg");
    EXPECT_TRUE(doc["unreadable"].empty());
    EXPECT_TRUE(doc["leftOut"].empty());

    // The filter as in a run: the altered and the missing photo are outside
    // it and not looked at, so the card is not declared safe either.
    const Outcome filtered = Run({"--check", "--from", "2008-06-01", card_, dest_});
    // Within the period no photo is missing or different, yet the status stays 1. A check that
    // skipped photos must not be read as permission to format the card.
    EXPECT_EQ(filtered.status, 1);
    EXPECT_THAT(filtered.out, Not(HasSubstr("verschieden:")));
    EXPECT_THAT(filtered.out, HasSubstr("Fotos außerhalb des Zeitraums (--from, --to, --today) nicht geprüft: QUELLE "
                                        "gilt deshalb nicht als sicher.\n"));
    EXPECT_EQ(ListTree(root_), before) << "the check wrote something";
}

TEST_F(CliTest, CheckReadsACameraAndCountsWhatTheWalkLeftOut) {
    CopySamplesToCard();
    ASSERT_EQ(Run({"-q", card_, dest_}).status, 0);
    // The copies were made from the plain folder and are now checked against the same photos read
    // through the camera driver.
    const Outcome camera = Run({"--check", "--json", "camera:disk:" + card_, dest_});
    EXPECT_EQ(camera.status, 0) << camera.err;
    EXPECT_EQ(ParseJson(camera.out).value("allSafe", false), true);

    fs::create_symlink(root_ + "/nirgends", card_ + "/DCIM/100CANON/IMG_9999.JPG");
    const Outcome link = Run({"--check", "--json", card_, dest_});
    EXPECT_EQ(link.status, 1);
    const nlohmann::json doc = ParseJson(link.out);
    EXPECT_EQ(doc.value("allSafe", true), false);
    EXPECT_EQ(doc["counts"].value("leftOut", -1), 1);
    // The two defaults differ, so two absent keys cannot compare equal. All photos are proven
    // here, and what keeps allSafe false is the link that was left out.
    EXPECT_EQ(doc["counts"].value("safe", -1), doc["counts"].value("photos", -2));
    EXPECT_EQ(Entry(doc["leftOut"], "path", card_ + "/DCIM/100CANON/IMG_9999.JPG").value("kind", ""), "link");
}


// Cards as cameras and phones lay them out, through a run and the check
// before and after it: every file the camera made is accounted for, inside
// DCIM and outside it, and "may I format?" is answered truly.
TEST_F(CliTest, EveryLayoutOfCardIsAnsweredTruly) {
    const std::string kinds = std::string(TAGABLAGE_TEST_DATA) + "/kinds/";
    const std::string a = kSamples + "Canon_40D.jpg", b = kSamples + "Nikon_D70.jpg";  // 2008-05-30, 2008-03-15
    // A few small files stand in for all the contents; the layouts give them other names. The
    // README text is used as a PNG and is still counted as an image, so for such files the name
    // decides.
    const std::string raw = kinds + "CanonRaw.cr2", heic = kinds + "QuickTime.heic", mov = kinds + "QuickTime.mov",
                      mts = kinds + "M2TS.mts", small = kinds + "README.md";
    // One card layout with the answers expected before, during and after a run. Options for the
    // check are kept apart from the run, which copies without a filter in each case.
    struct Case {
        const char* layout;
        std::vector<std::pair<std::string, std::string>> files;  // place on the card, what it holds
        std::vector<std::string> checkOptions;
        const char* runLine;  // the run's closing line on the card; "" for none
        int after;            // the check's exit status after the run
        std::string afterWords;
    };
    // The last number is the check's verdict: 0 when nothing is left to lose, 1 when a photo is
    // unproven or was not looked at, 3 when the photos are proven but other files exist only on
    // the card. The Sony card counts one video, not two, because the clip under SUB is no original
    // of its own; RAW files in the recycle bin or trash folders count as nothing.
    const std::vector<Case> cases = {
        {"RAW+JPEG",
         {{"DCIM/100CANON/IMG_0001.JPG", a}, {"DCIM/100CANON/IMG_0001.CR2", raw},
          {"DCIM/100CANON/IMG_0002.JPG", b}, {"DCIM/100CANON/IMG_0002.CR2", raw},
          {"DCIM/100CANON/MVI_0003.MOV", mov}, {"DCIM/100CANON/MVI_0003.THM", a}},
         {},
         "auf der Karte geblieben: 2 RAW-Dateien, 1 Video",
         3,
         "Alle 2 Fotos von QUELLE sind sicher in ZIEL, aber nur auf QUELLE sind:\n"
         "  2 RAW-Dateien im Ordner DCIM/100CANON\n  1 Video im Ordner DCIM/100CANON\n"},
        {"phone",
         {{"DCIM/Camera/IMG_20080530.jpg", a}, {"DCIM/Camera/PXL_20080530.HEIC", heic},
          {"DCIM/Camera/VID_20080530.mp4", mov}, {"DCIM/Screenshots/Bildschirm.png", small},
          {"Android/data/com.example/cache/a.bin", small}, {"DCIM/.thumbnails/1.jpg", a}},
         {},
         "auf der Karte geblieben: 1 Video, 2 andere Bilddateien",
         3,
         "  1 Video im Ordner DCIM/Camera\n  2 andere Bilddateien im Ordner DCIM/Camera und in 1 weiteren Ordner\n"},
        {"Sony XAVC",
         {{"DCIM/100MSDCF/DSC00001.JPG", a}, {"DCIM/100MSDCF/DSC00001.ARW", raw},
          {"PRIVATE/M4ROOT/CLIP/C0001.MP4", mov}, {"PRIVATE/M4ROOT/CLIP/C0001M01.XML", small},
          {"PRIVATE/M4ROOT/THMBNL/C0001T01.JPG", a}, {"PRIVATE/M4ROOT/SUB/C0001S03.MP4", mov},
          {"PRIVATE/M4ROOT/MEDIAPRO.XML", small}, {"PRIVATE/M4ROOT/STATUS.BIN", small}},
         {},
         "auf der Karte geblieben: 1 RAW-Datei, 1 Video",
         3,
         "  1 RAW-Datei im Ordner DCIM/100MSDCF\n  1 Video im Ordner PRIVATE/M4ROOT/CLIP\n"},
        {"AVCHD",
         {{"DCIM/100PANA/P1000001.JPG", a}, {"PRIVATE/AVCHD/BDMV/STREAM/00000.MTS", mts},
          {"PRIVATE/AVCHD/BDMV/STREAM/00001.MTS", mts}, {"PRIVATE/AVCHD/BDMV/CLIPINF/00000.CPI", small},
          {"PRIVATE/AVCHD/BDMV/PLAYLIST/00000.MPL", small}, {"PRIVATE/AVCHD/BDMV/INDEX.BDM", small},
          {"PRIVATE/AVCHD/BDMV/MOVIEOBJ.BDM", small}, {"PRIVATE/AVCHD/BDMV/BACKUP/INDEX.BDM", small},
          {"PRIVATE/AVCHD/AVCHDTN/THUMB.TDT", small}, {"MP_ROOT/100ANV01/MAH00001.MP4", mov}},
         {},
         "auf der Karte geblieben: 3 Videos",
         3,
         "Das Foto von QUELLE ist sicher in ZIEL, aber nur auf QUELLE sind:\n"
         "  3 Videos im Ordner MP_ROOT/100ANV01 und in 1 weiteren Ordner\n"},
        {"by-products only",
         {{"DCIM/100CANON/IMG_0001.JPG", a}, {"DCIM/100CANON/IMG_0002.JPG", b},
          {"DCIM/100CANON/IMG_0001.XMP", small}, {"DCIM/CANONMSC/M0100.CTG", small},
          {"System Volume Information/IndexerVolumeGuid", small}, {"$RECYCLE.BIN/S-1-5/IMG_0009.CR2", raw},
          {".Trashes/501/IMG_0010.CR2", raw}, {".Spotlight-V100/Store-V2/a", small}, {"._IMG_0001.JPG", small},
          {"Thumbs.db", small}, {"MISC/AUTPRINT.MRK", small}, {".fseventsd/fseventsd-uuid", small}},
         {},
         "",
         0,
         "Alle 2 Fotos von QUELLE sind sicher in ZIEL.\n"},
        {"filtered check",
         {{"DCIM/100CANON/IMG_0001.JPG", a}, {"DCIM/100CANON/IMG_0002.JPG", b}},
         {"--from", "2008-04-01"},
         "",
         1,
         "1 von 1 Fotos sicher in ZIEL; 0 fehlen, 0 verschieden, 0 nicht lesbar, 0 ausgelassen: QUELLE noch nicht "
         "formatieren.\n1 Foto außerhalb des Zeitraums (--from, --to, --today) nicht geprüft: QUELLE gilt deshalb "
         "nicht als sicher.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // Both sides are emptied, so a photo filed for one layout cannot prove one in the next.
        fs::remove_all(card_);
        fs::remove_all(dest_);
        for (const auto& [place, from] : c.files) {
            fs::create_directories(fs::path(card_ + "/" + place).parent_path());
            fs::copy_file(from, card_ + "/" + place);
        }
        const auto onCard = ListTree(card_);
        // One command line serves before and after the run, so the two answers differ through the
        // run alone.
        std::vector<std::string> check{"--check"};
        check.insert(check.end(), c.checkOptions.begin(), c.checkOptions.end());
        check.insert(check.end(), {card_, dest_});

        const Outcome before = Run(check);
        // On an empty destination no layout may pass, whatever else lies on the card.
        EXPECT_EQ(before.status, 1) << before.out;
        EXPECT_THAT(before.out, HasSubstr("QUELLE noch nicht formatieren"));

        const Outcome run = Run({card_, dest_});
        EXPECT_EQ(run.status, 0) << run.err;
        // An empty expectation is a check as well: the run must then say nothing about files that
        // stayed.
        if (*c.runLine)
            EXPECT_THAT(run.out, EndsWith(std::string("\n") + c.runLine + "\n"));
        else
            EXPECT_THAT(run.out, Not(HasSubstr("geblieben")));

        const Outcome after = Run(check);
        EXPECT_EQ(after.status, c.after) << after.out;
        EXPECT_THAT(after.out, HasSubstr(c.afterWords));
        // A sentence about 0 photos would be true but worthless; it would mean that the check had
        // overlooked the photos on the card.
        EXPECT_THAT(after.out, Not(HasSubstr("Alle 0 Fotos")));
        // Compared after the run and both checks, so anything one of them left on the card or
        // removed from it shows up here.
        EXPECT_EQ(ListTree(card_), onCard) << "the card was written to";
    }

    // The same answer for scripts: not all safe, yet every photo is.
    const Outcome json = Run({"--check", "--json", card_, dest_});
    // Builds on what the last turn of the loop left: its two photos are on the card and filed. The
    // video is added only after the first check has run, so the two results show the difference
    // that one file makes.
    fs::create_directories(card_ + "/PRIVATE/M4ROOT/CLIP");
    fs::copy_file(mov, card_ + "/PRIVATE/M4ROOT/CLIP/C0001.MP4");
    const Outcome video = Run({"--check", "--json", card_, dest_});
    EXPECT_EQ(video.status, 3);
    const nlohmann::json doc = ParseJson(video.out);
    EXPECT_EQ(doc.value("allSafe", true), false);
    // The two answers part here: the photos are proven while the card as a whole is not, and a
    // script can tell this case from a photo that is missing.
    EXPECT_EQ(doc.value("photosSafe", false), true);
    EXPECT_EQ(doc["counts"]["leftOnCard"].value("video", -1), 1);
    EXPECT_EQ(doc["counts"].value("outsidePeriod", -1), 0);
    EXPECT_EQ(Entry(doc["leftOnCard"], "path", card_ + "/PRIVATE/M4ROOT/CLIP/C0001.MP4").value("kind", ""), "video");
    EXPECT_EQ(json.status, 0) << "the last layout's card before the video was safe";
}

// A card of many files that no run copies: the document names the first
// thousand and counts the rest, so that it stays small.
TEST_F(CliTest, TheListOfFilesLeftOnTheCardIsBounded) {
    CopySamplesToCard();
    fs::create_directories(card_ + "/PRIVATE/M4ROOT/CLIP");
    // Empty files are enough, since they are only counted and named. Each stream is a temporary
    // that closes at once, so 1500 of them do not use up the open files.
    for (int i = 0; i < 1500; ++i) std::ofstream(card_ + "/PRIVATE/M4ROOT/CLIP/C" + std::to_string(i) + ".MP4");
    const Outcome run = Run({"--json", card_, dest_});
    const nlohmann::json doc = ParseJson(run.out);
    EXPECT_EQ(doc["counts"]["leftOnCard"].value("video", -1), 1500);
    // 1000 names are listed and 1500 - 1000 = 500 are told as a number. The count itself is never
    // cut, so the total stays exact however short the list is.
    EXPECT_EQ(doc["leftOnCard"].size(), 1000u);
    EXPECT_EQ(doc.value("leftOnCardNotListed", -1), 500);
    const Outcome check = Run({"--check", "--json", card_, dest_});
    EXPECT_EQ(check.status, 3);
    EXPECT_EQ(ParseJson(check.out).value("leftOnCardNotListed", -1), 500);
}
// A day folder that is a link into the card receives nothing, not even
// the clean-up of a temporary found there: that copy fails and says why,
// the other photos are filed, and the check calls the photo not safe.
TEST_F(CliTest, ADayFolderThatLeadsOntoTheCardTakesNothingAndIsNotSafe) {
    CopySamplesToCard();
    const long samples = static_cast<long>(LoadSamples().size());
    fs::create_directories(card_ + "/DCIM/101EMPTY");
    // Named like one of the program's own temporaries. Cleaning up in a day folder would remove
    // it, which here would mean deleting something on the card.
    std::ofstream(card_ + "/DCIM/101EMPTY/.tagablage-0-0.tagablage.part") << "stale";
    fs::create_directories(dest_);
    fs::create_directory_symlink(card_ + "/DCIM/101EMPTY", dest_ + "/2008-05-30");  // Canon_40D's day
    // The stale file is already there, so the comparison below notices both a file added and that
    // one removed.
    const std::vector<std::string> card = ListTree(card_);

    const Outcome run = Run({"--json", card_, dest_});

    EXPECT_EQ(run.status, 1);
    const nlohmann::json doc = ParseJson(run.out);
    // The other photos are still filed; the link stops just the copy whose day folder it replaces.
    EXPECT_EQ(doc["counts"].value("copied", -1), samples - 1);
    EXPECT_EQ(doc["counts"].value("present", -1), 0);
    EXPECT_EQ(doc["counts"].value("failed", -1), 1);
    const nlohmann::json failed = Entry(doc["failed"], "source", card_ + "/DCIM/100CANON/Canon_40D.jpg");
    // The program refuses to follow the link, and the error is the one the system uses for this.
    // The reason names the symbolic link in plain words, since the system's own text for ELOOP
    // speaks of too many levels.
    EXPECT_EQ(failed.value("error", ""), "ELOOP");
    EXPECT_THAT(failed.value("reason", ""), HasSubstr("symbolische Verknüpfung"));
    EXPECT_THAT(run.err, HasSubstr("nicht kopiert: " + card_ + "/DCIM/100CANON/Canon_40D.jpg"));
    EXPECT_EQ(ListTree(card_), card) << "written or removed on the card";

    // The check must not look through the link either. The photo is neither missing nor different
    // but unreadable, and one unproven photo is enough for status 1.
    const Outcome check = Run({"--check", card_, dest_});
    EXPECT_EQ(check.status, 1);
    EXPECT_THAT(check.out, HasSubstr("nicht lesbar: " + card_ + "/DCIM/100CANON/Canon_40D.jpg -> " + dest_ +
                                     "/2008-05-30/: Der Ordner im Ziel ist eine symbolische Verknüpfung"));
    EXPECT_THAT(check.out, HasSubstr(std::to_string(samples - 1) + " von " + std::to_string(samples)));
}

}  // namespace
}  // namespace tagablage::test
