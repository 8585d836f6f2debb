/*
 * Turns the callbacks of the copy run and the card check into terminal text and, with --json, into
 * the lists of the later document. Paths go through Real first; what is printed is then escaped,
 * while the JSON records keep the bytes as they are. The progress line lives on standard error and
 * has to be erased with EndProgress before other text is written, or the two would share a line.
 * The options, the platform and the interrupt counter are held by reference and must outlive the
 * host.
 */
#include "cli/ConsoleHost.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/Printable.h"

namespace tagablage::cli {

namespace {

// At most ten redraws a second, however fast the photos go by.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

}  // namespace

// Progress needs a terminal on standard error, so a redirected log gets no control sequences. The
// filter is complete once the constructor ends, and Setup hands it to the engine.
ConsoleHost::ConsoleHost(const Options& options, const CaptureDay& today, PlacePaths& platform,
                         const volatile std::sig_atomic_t& interrupted)
    : options_(options),
      platform_(platform),
      interrupted_(interrupted),
      progress_(!options.quiet && ::isatty(STDERR_FILENO) == 1) {
    filter_.SetFrom(options.from);
    filter_.SetTo(options.to);
    if (options.today) filter_.SetOnly(today);
}

// Asks the platform first, then tries the camera, and falls back to the drive path's own text. The
// result is unescaped and must pass Escaped before it is printed.
std::string ConsoleHost::Real(const DrivePlace& place) const {
    if (std::optional<std::string> real = platform_.RealPath(place)) return *real;
    if (!place.Within(cameraRoot_)) return place.Text();
    std::string shown = cameraPlace_ + "/";
    const std::vector<std::string>& names = place.Names();
    // Starts after the names that belong to the root itself. A slash follows each name but the
    // last, and the last one too for a folder: a file gives "DCIM/IMG_1.JPG", a folder
    // "DCIM/100CANON/".
    for (std::size_t i = cameraRoot_.Names().size(); i < names.size(); ++i)
        shown += names[i] + (i + 1 < names.size() || place.IsFolder() ? "/" : "");
    return shown;
}

std::string ConsoleHost::Shown(const DrivePlace& place) const { return Escaped(Real(place)); }

std::string ConsoleHost::Escaped(const std::string& realPath) { return Printable(realPath); }

void ConsoleHost::Problem(const std::string& text) {
    EndProgress();
    std::cerr << "tagablage-cli: " << text << "\n";
}

// The message goes to standard error with --quiet and --json as well, since Problem looks at no
// option. The JSON entry keeps report.error for whatever reason, the text shows it only for an
// unreadable folder.
void ConsoleHost::LeftOut(const LeftOutReport& report) {
    const std::string real = Real(report.path);
    if (options_.json) summary_.leftOut.push_back({real, report.reason, report.error});
    std::string why;
    switch (report.reason) {
    case LeftOutReason::Unreadable: why = "Ordner nicht lesbar: " + report.error; break;
    case LeftOutReason::Link: why = "symbolische Verknüpfung, ihr wird nicht gefolgt"; break;
    case LeftOutReason::OtherDevice: why = "anderes Laufwerk in QUELLE, wird nicht durchsucht"; break;
    case LeftOutReason::BadName: why = "der Name enthält \"\\\" und kann nicht kopiert werden"; break;
    case LeftOutReason::NotOffered: why = "versteckte Datei, die Kamera gibt sie nicht heraus"; break;
    }
    Problem("ausgelassen: " + Escaped(real) + ": " + why);
}

void ConsoleHost::LeftOnCard(const LeftOnCardReport& report) {
    // Leaves before Real, so a card with very many other files costs no path lookups when nobody
    // wants the names.
    if (!options_.json && !options_.verbose) return;
    const std::string real = Real(report.path);
    if (options_.json) {
        // The list and the counter together make the total: with 1003 files, 1000 are listed and
        // the counter ends at 3.
        if (summary_.leftOnCard.size() < kListedOnCard)
            summary_.leftOnCard.push_back({real, report.kind});
        else
            ++summary_.leftOnCardNotListed;
    }
    if (!options_.verbose) return;
    const char* what = "";
    switch (report.kind) {
    case CardFileKind::Raw: what = "RAW-Datei"; break;
    case CardFileKind::Video: what = "Video"; break;
    case CardFileKind::Image: what = "andere Bilddatei"; break;
    case CardFileKind::Other: what = "andere Datei"; break;
    }
    EndProgress();
    std::cout << "bleibt auf der Karte  " << Escaped(real) << "  (" << what << ")\n";
}

// A call that comes too early is dropped, not queued; the next one that draws shows the newest
// counts. The steady clock keeps a change of the system time from freezing the line.
void ConsoleHost::DrawProgress() {
    if (!progress_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDrawn_ < kProgressInterval) return;
    lastDrawn_ = now;
    progressShown_ = true;
    // "\r\033[K" returns to the first column and clears to the end of the line, so a shorter text
    // leaves no remains of a longer one.
    if (options_.check)
        std::cerr << "\r\033[K" << checked_ << " geprüft" << std::flush;
    else
        std::cerr << "\r\033[K" << counts_.found << " gefunden, " << counts_.copied
                  << (options_.dryRun ? " zu kopieren" : " kopiert") << std::flush;
}

// Does nothing unless a line is shown, so it can be called before each message. lastDrawn_ stays
// as it is: the line comes back 100 ms after its last drawing at the earliest.
void ConsoleHost::EndProgress() {
    if (progressShown_) std::cerr << "\r\033[K" << std::flush;
    progressShown_ = false;
}

// Only tells the failure; the record for the JSON document is made in Keep, from the report
// PhotoDone gets.
bool ConsoleHost::CopyFailed(const PhotoReport& report) {
    // After a second interrupt the copies still waiting are dropped on
    // purpose: the summary says so once.
    if (AbortRequested()) return false;
    Problem("nicht kopiert: " + Shown(report.source) + " -> " + Shown(report.target) + ": " + report.error);
    return false;  // the run goes on with the next photo
}

void ConsoleHost::TellDay(const PhotoReport& report) {
    // Stays null only for a date that was found. Otherwise the folder name of the day is still
    // printed, with the reason in brackets after it.
    const char* why = nullptr;
    switch (report.dateOutcome) {
    case DateOutcome::Found: break;
    case DateOutcome::Unreadable: why = "die Datei kann nicht gelesen werden"; break;
    case DateOutcome::NotJpeg: why = "kein JPEG (die Datei beginnt nicht mit FF D8)"; break;
    case DateOutcome::NoExif: why = "kein APP1-Abschnitt am Anfang der Datei"; break;
    case DateOutcome::ShortFile: why = "die Datei endet vor dem Ende des Exif-Blocks"; break;
    case DateOutcome::NotExif: why = "der APP1-Abschnitt ist kein Exif-Block"; break;
    case DateOutcome::NoDate: why = "kein Aufnahmedatum (DateTimeOriginal) im Exif-Block"; break;
    case DateOutcome::PastLimit: why = "das Aufnahmedatum steht hinter Byte 2032 des Exif-Blocks"; break;
    case DateOutcome::BadText: why = "das Aufnahmedatum ergibt keinen Ordnernamen"; break;
    }
    EndProgress();
    std::cout << "Tag " << report.day.FolderName() << "  " << Shown(report.source);
    if (why) std::cout << "  (ohne Datum: " << why << ")";
    std::cout << "\n";
}

// A real run keeps only failures. A dry run also keeps what it would copy and what is already
// there, told apart by `present`; photos filtered out leave no entry.
void ConsoleHost::Keep(const PhotoReport& report) {
    // Every failure, also those of a run-wide fault or an abort that were
    // not told one by one: the list matches the failed count.
    if (report.outcome == PhotoOutcome::CopyFailed)
        summary_.failed.push_back({Real(report.source), Real(report.target), report.errorCode, report.error});
    else if (options_.dryRun &&
             (report.outcome == PhotoOutcome::WouldCopy || report.outcome == PhotoOutcome::AlreadyPresent))
        summary_.planned.push_back(
            {Real(report.source), Real(report.target), report.outcome == PhotoOutcome::AlreadyPresent});
}

void ConsoleHost::PhotoDone(const PhotoReport& report) {
    if (options_.json) Keep(report);
    if (options_.verbose) TellDay(report);
    // The record and the day come before this line because a real run needs them too. What follows
    // is the listing of a dry run in text form.
    if (!options_.dryRun || options_.quiet || options_.json) return;
    const char* what = nullptr;
    switch (report.outcome) {
    case PhotoOutcome::WouldCopy: what = "kopieren   "; break;
    case PhotoOutcome::AlreadyPresent: what = "vorhanden  "; break;
    default: return;  // filtered out; failures went to standard error
    }
    EndProgress();
    std::cout << what << Shown(report.source) << " -> " << Shown(report.target) << "\n";
}

void ConsoleHost::PhotoChecked(const CheckReport& report) {
    if (options_.verbose) {
        // TellDay reads just the source, the day and the date outcome, so a report with these
        // three filled is enough. If TellDay comes to read more, it must be set here as well.
        PhotoReport day;
        day.source = report.source;
        day.day = report.day;
        day.dateOutcome = report.dateOutcome;
        TellDay(day);
    }
    // Photos outside the period are not counted as checked, though --verbose has already told
    // their day.
    if (report.outcome == CheckOutcome::FilteredOut) return;
    ++checked_;
    const char* what = nullptr;
    // Null only until the switch: its three named cases set both pointers, and the default, for
    // photos without a problem, returns.
    std::vector<CheckSummary::Photo>* list = nullptr;
    switch (report.outcome) {
    case CheckOutcome::Missing:
        what = "fehlt:        ";
        list = &check_.missing;
        break;
    case CheckOutcome::Different:
        what = "verschieden:  ";
        list = &check_.different;
        break;
    case CheckOutcome::Unreadable:
        what = "nicht lesbar: ";
        list = &check_.unreadable;
        break;
    default: DrawProgress(); return;
    }
    if (options_.json) list->push_back({Real(report.source), Real(report.target), report.errorCode, report.error});
    std::string line = what + Shown(report.source) + " -> " + Shown(report.target);
    if (!report.error.empty()) line += ": " + report.error;
    // The list is the answer; where standard output is for nothing or the
    // document only, it goes with the other problems to standard error.
    EndProgress();
    if (options_.quiet || options_.json)
        std::cerr << "tagablage-cli: " << line << "\n";
    else
        std::cout << line << "\n";
    DrawProgress();
}

}  // namespace tagablage::cli
