// tagablage-cli: files the photos of a card folder into one folder per
// capture day, like the window's copy run, from the command line.
#include <libintl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/CameraSource.h"
#include "cli/ConsoleHost.h"
#include "cli/JsonReport.h"
#include "cli/Options.h"
#include "cli/Printable.h"
#include "engine/CardCheck.h"
#include "engine/PhotoScan.h"
#include "platform/DriveMappedPlatform.h"
#include "platform/ErrorText.h"

namespace fs = std::filesystem;
using namespace tagablage;

namespace {

// The exit statuses are an interface for scripts, and kUsage spells them out by hand: a new or
// changed number must go there too.
constexpr int kExitOk = 0;
constexpr int kExitCopyFailed = 1;
constexpr int kExitUsage = 2;
// The check: every photo is safe, but files no run copies (RAW, videos,
// ...) are only on the card.
constexpr int kExitOthersOnCard = 3;
// 128 plus 2, the number of SIGINT. SIGTERM has the same handler, so a run it stops in order ends
// with 130 as well.
constexpr int kExitInterrupted = 130;  // as the shell reports an interrupt

// Interrupts seen so far; g_abort mirrors the second for the copy itself.
volatile std::sig_atomic_t g_interrupted = 0;
// The platform gets the address of this flag, while ConsoleHost reads g_interrupted. Both are
// volatile sig_atomic_t, the type a signal handler may write while the program reads it.
volatile std::sig_atomic_t g_abort = 0;

// Both signals share one counter: a Ctrl-C followed by a SIGTERM counts as first and second.
extern "C" void OnInterrupt(int) {
    // Only async-signal-safe calls here: write(2), no streams.
    static const char kFirst[] =
        "\ntagablage-cli: wird nach dem laufenden Foto beendet (noch einmal: sofort, ohne Reste)\n";
    // Static arrays, so that sizeof gives the length without a strlen; the 1 taken off is the
    // closing zero byte.
    static const char kSecond[] = "\ntagablage-cli: wird sofort beendet\n";
    // In both branches the flags are set before the write, so the request holds even if the
    // message cannot be written.
    if (g_interrupted == 0) {
        g_interrupted = 1;
        (void)!::write(STDERR_FILENO, kFirst, sizeof kFirst - 1);
    } else {
        // The value 2 makes AbortRequested true for the engine, and g_abort reaches a copy that is
        // under way in the platform.
        g_interrupted = 2;
        g_abort = 1;
        (void)!::write(STDERR_FILENO, kSecond, sizeof kSecond - 1);
        // A third ends the program the ordinary way.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
    }
}

// Written by hand and tied to code elsewhere: the options in ParseArguments, the JSON keys in
// JsonReport.cpp, the exit statuses above, and the 1000 listed files, which is kListedOnCard.
const char kUsage[] =
    "Aufruf: tagablage-cli [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--today] [--dry-run] [--no-verify]\n"
    "                      [--verbose | --quiet] [--json] QUELLE ZIEL\n"
    "        tagablage-cli --check [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--today]\n"
    "                      [--verbose | --quiet] [--json] QUELLE ZIEL\n"
    "\n"
    "Kopiert die Fotos (*.jpg) aus QUELLE, oder aus deren Ordner DCIM, wenn es ihn\n"
    "gibt, schreibgeschützt nach ZIEL/yyyy-mm-dd/, ein Ordner je Aufnahmetag.\n"
    "Nichts wird überschrieben; Fotos ohne lesbares Datum kommen nach ZIEL/YYYY-MM-DD/.\n"
    "Andere Dateien (RAW, Videos, .jpeg, HEIC, ...) bleiben auf der Karte, welches Datum\n"
    "sie auch tragen, ebenso alles außerhalb von DCIM (etwa die Videos in PRIVATE/M4ROOT/CLIP\n"
    "oder PRIVATE/AVCHD/BDMV/STREAM); wie viele und wo, sagt am Ende die Zeile\n"
    "\"auf der Karte geblieben: ...\".\n"
    "\n"
    "QUELLE ist ein Ordner (die Karte) oder eine Kamera bzw. ein Telefon am USB-Kabel:\n"
    "camera: für die einzige, camera:NAME für eine nach (einem Teil) ihres Namens,\n"
    "camera:PORT für eine nach ihrem Anschluss (z. B. camera:usb:001,007). Auf eine\n"
    "Kamera wird nie geschrieben.\n"
    "\n"
    "  --from YYYY-MM-DD  nur Fotos ab diesem Tag (und Fotos ohne Datum)\n"
    "  --to YYYY-MM-DD    nur Fotos bis zu diesem Tag (und Fotos ohne Datum)\n"
    "  --today            nur Fotos von heute (und Fotos ohne Datum)\n"
    "  --dry-run          nur zeigen, was kopiert würde; nichts kopieren\n"
    "  --no-verify        die Kopien nicht von der Platte zurücklesen und mit dem Foto\n"
    "                     vergleichen, bevor sie ihren Namen bekommen (schneller, ohne Beweis)\n"
    "  --verbose          zu jedem Foto seinen Aufnahmetag zeigen, oder warum es keinen hat,\n"
    "                     und jede Datei, die auf der Karte bleibt\n"
    "  -q, --quiet        nichts auf die Standardausgabe (mit --json nur das Dokument), keine\n"
    "                     Fortschrittsanzeige; Fehler und ausgelassene Einträge weiter auf\n"
    "                     die Standardfehlerausgabe\n"
    "  --json             am Ende ein JSON-Dokument (UTF-8) auf die Standardausgabe, sonst\n"
    "                     nichts dort; Schlüssel englisch: dryRun, end (complete, interrupted,\n"
    "                     sourceGone, destinationFault mit fault), counts (found, copied,\n"
    "                     present, failed, leftOut, leftOnCard mit raw, video, image,\n"
    "                     other), failed, leftOut, leftOnCard (path, kind: raw, video,\n"
    "                     image, other; die ersten 1000, leftOnCardNotListed zählt den Rest),\n"
    "                     im Probelauf planned.\n"
    "                     Ein Name, der kein UTF-8 ist, steht mit U+FFFD je fremdem Byte da,\n"
    "                     seine Bytes hexadezimal daneben (z. B. sourceBytes)\n"
    "  --check            QUELLE mit ZIEL vergleichen, ohne etwas zu schreiben: ist jedes Foto\n"
    "                     Byte für Byte in seinem Tagesordner, unter seinem Namen oder als\n"
    "                     NAME_n, als eigene Datei von ZIEL? Zeigt jedes Foto, das fehlt,\n"
    "                     verschieden oder nicht lesbar ist, und zählt, was sonst nur auf\n"
    "                     QUELLE ist (RAW-Dateien, Videos, andere Bilder und Dateien, auch\n"
    "                     außerhalb von DCIM, mit ihren Ordnern). Mit --from, --to oder\n"
    "                     --today werden Fotos außerhalb des Zeitraums nicht geprüft: QUELLE\n"
    "                     gilt dann nicht als sicher. Exit-Status 0 nur, wenn alle Fotos\n"
    "                     sicher sind und sonst nichts nur auf QUELLE ist; nur dann darf die\n"
    "                     Karte formatiert werden.\n"
    "                     JSON: check, end, allSafe, photosSafe, counts (photos, safe,\n"
    "                     missing, different, unreadable, leftOut, outsidePeriod, leftOnCard),\n"
    "                     missing, different, unreadable, leftOut, leftOnCard,\n"
    "                     leftOnCardNotListed\n"
    "  --list             die Karten und Kameras zeigen, die es gerade gibt (ohne QUELLE\n"
    "                     und ZIEL)\n"
    "  --help             diese Hilfe\n"
    "  --version          Version zeigen\n"
    "\n"
    "Exit-Status: 0 alles kopiert oder schon vorhanden, 1 mindestens eine Kopie\n"
    "fehlgeschlagen, ein Ordner oder Eintrag ausgelassen oder ZIEL nicht anzulegen,\n"
    "2 falscher Aufruf (auch: ZIEL in QUELLE; dann ohne JSON-Dokument), 130 abgebrochen.\n"
    "Mit --check: 0 jedes Foto sicher in ZIEL und sonst nichts nur auf QUELLE (die Karte\n"
    "darf formatiert werden), 1 mindestens ein Foto nicht sicher oder nicht geprüft (fehlt,\n"
    "verschieden, nicht lesbar, außerhalb des Zeitraums, etwas von QUELLE ausgelassen),\n"
    "2 falscher Aufruf, 3 jedes Foto sicher, aber andere Dateien (RAW, Videos, ...) sind nur\n"
    "auf QUELLE, 130 abgebrochen.\n"
    "Die Gründe des Systems (\"Keine Berechtigung\") kommen in der Sprache von\n"
    "LC_ALL, LC_MESSAGES oder LANG.\n";

// The message can hold an argument or a camera's name, so it is escaped here once and callers pass
// it raw. Standard output stays empty, also with --json.
int UsageError(const std::string& message) {
    std::cerr << "tagablage-cli: " << cli::Printable(message) << "\n"
              << "Hilfe: tagablage-cli --help\n";
    return kExitUsage;
}

// Today in the computer's time zone, not in UTC, so shortly after midnight --today already means
// the new day.
CaptureDay LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    namespace chr = std::chrono;
    // tm counts years from 1900 and months from 0: tm_year 100 and tm_mon 0 stand for January
    // 2000. If FromDate gives no day, the default CaptureDay is used.
    return CaptureDay::FromDate(chr::year_month_day(chr::year(local.tm_year + 1900),
                                                    chr::month(static_cast<unsigned>(local.tm_mon + 1)),
                                                    chr::day(static_cast<unsigned>(local.tm_mday))))
        .value_or(CaptureDay());
}

void Interruptible() {
    // One Ctrl-C ends the run after the current photo; a second one cuts
    // the copy under way short and drops what waits for its name, so that
    // no temporary is left either way.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    // Lets system calls that can be resumed go on after the handler. Otherwise the first Ctrl-C
    // could make a read or write fail with EINTR and spoil the photo that is meant to be finished.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void UserLanguage() {
    // Only the system's reasons (strerror) take the user's language. The
    // rest of the locale stays "C": counts, dates and names print the same
    // for every user and every script, whatever a C function might make of
    // LC_NUMERIC or LC_CTYPE. The reasons come in UTF-8 as all else printed
    // here (our words, the names on the card), not in the charset that
    // LC_CTYPE would name.
    std::setlocale(LC_MESSAGES, "");
    ::bind_textdomain_codeset("libc", "UTF-8");
}

// In a dry run `copied` holds the photos that would be copied, so only its label changes.
void PrintCounts(const ScanCounts& counts, bool dryRun) {
    if (dryRun) std::cout << "Probelauf: nichts wurde kopiert.\n";
    // setw holds for the next item only and is repeated for each label; left stays in force. The
    // longest label, "fehlgeschlagen:", has 15 characters, so 16 leaves a blank before the number.
    std::cout << std::left << std::setw(16) << "gefunden:" << counts.found << "\n"
              << std::setw(16) << (dryRun ? "zu kopieren:" : "kopiert:") << counts.copied << "\n"
              << std::setw(16) << "vorhanden:" << counts.present << "\n"
              << std::setw(16) << "fehlgeschlagen:" << counts.failed << "\n";
}

// "  3 Videos im Ordner PRIVATE/M4ROOT/CLIP\n": what is only on the card.
std::string OnlyOnCardLines(const LeftOnCardCounts& counts) { return LeftOnCardLines(counts, "S:\\", "  ", "\n"); }

// Compares every photo of the card with its filed copy, counts what else
// is only on the card and answers whether the card may be formatted.
// Writes nothing anywhere.
int Check(const cli::Options& options, FileServices& platform, cli::ConsoleHost& host, CaptureDateContext& reader,
          const std::string& walkRoot) {
    // The host takes part twice: it answers the check's questions about filter and interrupts, and
    // it prints and records each photo that is not proven.
    CardCheck check(platform, host, reader, host.Setup());
    check.CheckCard("S:\\", walkRoot);
    host.EndProgress();
    const CheckCounts& counts = check.Counts();
    // Read once and used for the text, the document and the exit status, so that the three agree.
    const CardVerdict verdict = check.Verdict();
    // Also read once: a signal that arrives while the result is printed cannot make the document
    // say "complete" and the status 130.
    const bool interrupted = g_interrupted != 0;
    if (options.json) {
        // The host has already put the missing, different and unreadable photos in here. The
        // fields below are set one by one, since assigning a whole new summary would lose those
        // lists.
        cli::CheckSummary& summary = host.Check();
        // An interrupt outranks a lost source, in the same order as the exit status below.
        summary.end = interrupted          ? cli::CheckSummary::End::Interrupted
                      : check.SourceGone() ? cli::CheckSummary::End::SourceGone
                                           : cli::CheckSummary::End::Complete;
        summary.verdict = verdict;
        summary.counts = counts;
        // LeftOut and LeftOnCard record into the run summary for a copy run and a check alike, so
        // the check's document fetches these lists from there.
        summary.leftOut = host.Summary().leftOut;
        summary.leftOnCard = host.Summary().leftOnCard;
        summary.leftOnCardNotListed = host.Summary().leftOnCardNotListed;
        std::cout << cli::JsonCheckDocument(summary) << std::flush;
    } else if (!options.quiet) {
        const std::string others = OnlyOnCardLines(counts.leftOnCard);
        // Meant for one photo or more. With none it would read "Alle 0 Fotos", which is why the
        // cases below that use it test for 0 first.
        const std::string all = counts.photos == 1 ? "Das Foto von QUELLE ist"
                                                   : "Alle " + std::to_string(counts.photos) + " Fotos von QUELLE sind";
        switch (verdict) {
        case CardVerdict::Safe:
            if (counts.photos == 0)
                std::cout << "Auf QUELLE ist kein Foto und keine andere Datei der Kamera.\n";
            else
                std::cout << all << " sicher in ZIEL.\n";
            break;
        case CardVerdict::OthersOnlyOnCard:
            // The copy run never takes these files, so running it again would not change this
            // verdict; the text names them and warns against formatting.
            std::cout << (counts.photos == 0 ? std::string("Auf QUELLE ist kein Foto (*.jpg)")
                                             : all + " sicher in ZIEL")
                      << ", aber nur auf QUELLE sind:\n"
                      << others << "QUELLE noch nicht formatieren: diese Dateien kopiert tagablage-cli nicht.\n";
            break;
        case CardVerdict::PhotosNotSafe:
            std::cout << counts.safe << " von " << counts.photos << " Fotos sicher in ZIEL; " << counts.missing
                      << " fehlen, " << counts.different << " verschieden, " << counts.unreadable << " nicht lesbar, "
                      << counts.leftOut << " ausgelassen: QUELLE noch nicht formatieren.\n";
            // Photos left unchecked are enough to refuse the card. Without this line a check with
            // --today could show nothing missing, different or unreadable and still say not to
            // format, with no reason given.
            if (counts.outsidePeriod > 0)
                std::cout << counts.outsidePeriod << (counts.outsidePeriod == 1 ? " Foto" : " Fotos")
                          << " außerhalb des Zeitraums (--from, --to, --today) nicht geprüft: QUELLE gilt deshalb "
                             "nicht als sicher.\n";
            if (!others.empty()) std::cout << "Nur auf QUELLE sind außerdem:\n" << others;
            break;
        }
    }
    // Comes before the verdict, as does the lost source: a walk that did not finish must not end
    // with status 0, which tells the user that the card may be formatted.
    if (interrupted) {
        std::cerr << "tagablage-cli: abgebrochen\n";
        return kExitInterrupted;
    }
    if (check.SourceGone()) {
        std::cerr << "tagablage-cli: QUELLE ist nicht mehr erreichbar: nicht alle Fotos wurden geprüft\n";
        return kExitCopyFailed;
    }
    switch (verdict) {
    case CardVerdict::Safe: return kExitOk;
    case CardVerdict::OthersOnlyOnCard: return kExitOthersOnCard;
    // Leaves through the last return, so a verdict without a case of its own would also give 1 and
    // not 0.
    case CardVerdict::PhotosNotSafe: break;
    }
    return kExitCopyFailed;
}

}  // namespace

// The order of the steps matters. Usage errors are settled before anything is created, the
// destination is made before its path is resolved, the signal handlers are set before the first
// copy, and the devices are released before the result is reported. The exit status is decided
// last, from the most to the least pressing cause.
int main(int argc, char** argv) {
    // Before the first message, so that the reason for a destination that cannot be created is
    // already in the user's language.
    UserLanguage();
    const cli::ParseResult parsed = cli::ParseArguments(argc, argv);
    if (!parsed.error.empty()) return UsageError(parsed.error);
    const cli::Options& options = parsed.options;
    // This, --version and --list return before the operands are looked at, because they need none;
    // an empty source would fail the folder test below.
    if (options.help) {
        std::cout << kUsage;
        return kExitOk;
    }
    if (options.version) {
        std::cout << "tagablage-cli " << TAGABLAGE_VERSION << "\n";
        return kExitOk;
    }

    if (options.list) {
        cli::ListSources(std::cout);
        return kExitOk;
    }

    std::error_code ec;
    // Stays empty for a folder, and the code below tests it to tell the two kinds of source apart.
    std::optional<cli::CameraChoice> camera;
    // Only the start of the text counts. A folder whose own name begins with "camera:" can be
    // given as "./camera:...".
    if (options.source.rfind(cli::kCameraPrefix, 0) == 0) {
        // "camera:usb:001,007" passes on "usb:001,007"; "camera:" alone passes on an empty string,
        // which asks for the only camera.
        camera = cli::ChooseCamera(options.source.substr(std::strlen(cli::kCameraPrefix)), cli::CamerasThere());
        if (!camera->error.empty()) return UsageError(camera->error);
    } else if (!fs::is_directory(options.source, ec)) {
        return UsageError("QUELLE ist kein Ordner: \"" + options.source + "\"");
    }
    // symlink_status looks at the link itself, so a link that leads nowhere counts as existing and
    // is refused here. A link to a folder passes, and so does a path that does not exist yet.
    if (fs::exists(fs::symlink_status(options.destination, ec)) && !fs::is_directory(options.destination, ec))
        return UsageError("ZIEL ist kein Ordner: \"" + options.destination + "\"");

    // Nothing is ever written to the card: not even day folders beside DCIM,
    // nor into a folder served as a camera, whose next run would walk its
    // own copies.
    const std::string sourceFolder = !camera                               ? options.source
                                     : camera->port.rfind("disk:", 0) == 0 ? camera->port.substr(5)
                                                                           : std::string();
    // Empty for a camera on USB, which has no folder to compare with; "disk:/cards/a" gives
    // "/cards/a". The test must stay ahead of create_directories, which could otherwise make a
    // folder on the card.
    if (!sourceFolder.empty() && RealPathSameOrBelow(options.destination, sourceFolder))
        return UsageError("ZIEL liegt in QUELLE: \"" + options.destination + "\"; auf QUELLE wird nie geschrieben");

    // The destination is a drive root to the file services, which never
    // create a missing root (it may be a drive that went away); here the
    // user named it, so it is made.
    if (!options.dryRun && !options.check) {
        // Makes missing parents too; a folder that is already there is no error. A dry run and a
        // check skip this, as they must write nothing.
        fs::create_directories(options.destination, ec);
        if (ec) {
            std::cerr << "tagablage-cli: ZIEL kann nicht angelegt werden: \"" << options.destination
                      << "\": " << ec.message() << "\n";
            // The host does not exist yet, so a fresh summary is used: its counts are zero and its
            // lists empty, and a script still gets a whole document.
            if (options.json) {
                cli::RunSummary summary;
                summary.end = cli::RunSummary::End::DestinationFault;
                summary.faultCode = ec.value();
                summary.faultReason = ec.message();
                std::cout << cli::JsonDocument(summary);
            }
            return kExitCopyFailed;
        }
    }

    // The letters are fixed: the source is S: and the destination D:. The paths passed below and
    // ConsoleHost::Setup rely on them.
    DriveEntry source{'S', "", DriveKind::Removable, "QUELLE (S:)", DriveIcon::Removable};
    if (camera) {
        // A camera is reached by its port, so its mount point stays empty; only a folder gets one.
        source.kind = DriveKind::Camera;
        source.icon = DriveIcon::Camera;
        source.camera = camera->port;
        source.cameraModel = camera->model;
    } else {
        source.mountPoint = ResolvedPath(options.source);
    }
    DriveMappedPlatform platform({
        DriveEntry{'D', ResolvedPath(options.destination), DriveKind::Fixed, "ZIEL (D:)", DriveIcon::HardDisk},
        source,
    });
    // 0 means that there is a DCIM folder; other values are error numbers. With a folder as the
    // source they all lead to a walk from its root, while a camera's are sorted out below.
    const int dcim = platform.CheckSource("S:\\DCIM\\");
    // Tested before the general case because the user can cure it, and the message says how.
    if (camera && dcim == EBUSY) {
        std::cerr << "tagablage-cli: die Kamera \"" << cli::Printable(camera->model)
                  << "\" wird von einem anderen Programm benutzt, meist vom Dateimanager.\n"
                     "Dort auswerfen (Auswerfen-Zeichen neben dem Gerät) oder das Programm schließen, dann noch "
                     "einmal aufrufen.\n";
        return kExitCopyFailed;
    }
    // ENOENT is no fault: the camera answered but has no DCIM folder, so the walk starts at its
    // root.
    if (camera && dcim != 0 && dcim != ENOENT) {
        std::cerr << "tagablage-cli: die Kamera \"" << cli::Printable(camera->model)
                  << "\" ist nicht erreichbar: " << ErrorText(dcim) << "\n";
        return kExitCopyFailed;
    }
    const bool hasDcim = dcim == 0;

    // Set before the handlers are installed, so that a second interrupt finds the platform already
    // watching the flag.
    platform.SetAbortFlag(&g_abort);
    platform.SetVerifyCopies(!options.noVerify);
    // Up to here Ctrl-C simply ends the program, which is enough while no photo is being copied.
    Interruptible();
    // Declared after the platform it refers to, so it is destroyed first. The date is taken once:
    // a run that passes midnight keeps the day it started with.
    cli::ConsoleHost host(options, LocalToday(), platform, g_interrupted);
    // Messages and the document then show "camera:Canon EOS 40D/DCIM/..." for photos the platform
    // has no real path for.
    if (camera) host.ShowCameraAs("S:\\", cli::kCameraPrefix + camera->model);
    CaptureDateContext reader;
    if (options.check) {
        const int status = Check(options, platform, host, reader, hasDcim ? "S:\\DCIM\\" : "S:\\");
        // The devices are released only after the check has finished with them; its status is kept
        // until then.
        platform.ReleaseDevices();
        return status;
    }
    PhotoScanner scanner(platform, host, reader, host.Setup());
    // The first path is the whole card, the second is where the walk for photos starts: DCIM if
    // there is one, else the root again.
    scanner.ScanCard("S:\\", hasDcim ? "S:\\DCIM\\" : "S:\\");
    // Clears the progress line, or the counts would be printed behind it on a terminal.
    host.EndProgress();
    platform.ReleaseDevices();

    const ScanCounts& counts = scanner.Counts();
    if (options.json) {
        // Decided in the order the exit status is.
        cli::RunSummary& summary = host.Summary();
        // The failures, the entries left out and the plan were recorded during the run; only what
        // is known at the end is added here.
        summary.dryRun = options.dryRun;
        summary.counts = counts;
        // If none of the three cases applies, the end stays Complete, even when single copies
        // failed. A script has to look at counts.failed as well.
        if (g_interrupted) {
            summary.end = cli::RunSummary::End::Interrupted;
        } else if (int fault = scanner.DestinationFault()) {
            summary.end = cli::RunSummary::End::DestinationFault;
            summary.faultCode = fault;
            summary.faultReason = ErrorText(fault);
        } else if (scanner.SourceGone()) {
            summary.end = cli::RunSummary::End::SourceGone;
        }
        std::cout << cli::JsonDocument(summary) << std::flush;
    } else if (!options.quiet) {
        PrintCounts(counts, options.dryRun);
        // Not a failure: the copy rule takes only photos. Said so that nobody
        // formats the card believing all of it was saved.
        if (const std::string onCard = LeftOnCardText(counts.leftOnCard); !onCard.empty()) {
            // A run that ended early walked only part of the photo folder.
            const bool partial = g_interrupted || scanner.DestinationFault() != 0 || scanner.SourceGone();
            // The addition keeps a count from a run that stopped early from being read as the
            // total for the card.
            std::cout << onCard << (partial ? " (gezählt bis zum Ende des Laufs; auf QUELLE kann mehr sein)" : "")
                      << "\n";
        }
    }
    // From here on the messages go to standard error, so they appear with --quiet and --json too
    // without disturbing the document.
    if (g_interrupted) {
        std::cerr << "tagablage-cli: abgebrochen\n";
        return kExitInterrupted;
    }
    // Ahead of the lost source and the single failures, because this one cause can explain many
    // photos that were not copied.
    if (int fault = scanner.DestinationFault()) {
        // One message for the cause, not one for every photo left.
        std::cerr << "tagablage-cli: in ZIEL kann nicht kopiert werden: " << ErrorText(fault)
                  << ": der Lauf wurde beendet, nicht alle Fotos wurden kopiert\n";
        return kExitCopyFailed;
    }
    if (scanner.SourceGone()) {
        std::cerr << "tagablage-cli: QUELLE ist nicht mehr erreichbar: nicht alle Fotos wurden kopiert\n";
        return kExitCopyFailed;
    }
    // Status 1 even when no copy failed: a folder that could not be read may hold photos nobody
    // counted. ConsoleHost::LeftOut has already named the entries one by one.
    if (counts.leftOut > 0) {
        std::cerr << "tagablage-cli: " << counts.leftOut << (counts.leftOut == 1 ? " Eintrag" : " Einträge")
                  << " von QUELLE ausgelassen (siehe oben): nicht alle Fotos wurden kopiert\n";
        return kExitCopyFailed;
    }
    // Photos already present are no failure, so repeating a finished run gives 0 again.
    return counts.failed == 0 ? kExitOk : kExitCopyFailed;
}
