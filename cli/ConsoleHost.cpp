/*
 * Turns the reports of the card walk and the card check into terminal lines and, with --json, into
 * the lists of the two summaries. A drive path is first translated into the path the user knows,
 * through the platform or the camera's place; the summaries take that path raw, printed lines take
 * it escaped. The progress line stands on standard error without a newline, so code that prints a
 * line calls EndProgress first. DrawProgress and EndProgress share progressShown_ for this.
 * ShowCameraAs has to come before the first report of a camera path, or that path is shown as a
 * drive path.
 */
#include "cli/ConsoleHost.h"

#include <sys/stat.h>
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

// Options, platform and interrupt counter are held by reference and must outlive the host. The
// counter is read anew at each query, which is how an interrupt during the run gets noticed.
ConsoleHost::ConsoleHost(const Options& options, const CaptureDay& today, FileServices& platform,
                         const volatile std::sig_atomic_t& interrupted)
    : options_(options),
      platform_(platform),
      interrupted_(interrupted),
      progress_(!options.quiet && ::isatty(STDERR_FILENO) == 1) {
    filter_.SetFrom(options.from);
    filter_.SetTo(options.to);
    if (options.today) filter_.SetOnly(today);
}

std::string ConsoleHost::Real(const std::string& drivePath) const {
    // The platform's answer goes first. Without one, a path below the camera root is rewritten
    // with every "\" as "/", since the name start is set to the path's end; any other path comes
    // back unchanged.
    if (std::optional<std::string> real = platform_.RealPath(drivePath)) return *real;
    return OnCamera(drivePath, drivePath.size());
}

std::string ConsoleHost::OnCamera(const std::string& drivePath, std::size_t nameStart) const {
    // With root "S:\" and place "camera:Canon EOS 40D", "S:\DCIM\a.jpg" becomes "camera:Canon EOS
    // 40D/DCIM/a.jpg". From nameStart on, a "\" belongs to the name and stays.
    if (cameraRoot_.empty() || drivePath.rfind(cameraRoot_, 0) != 0) return drivePath;
    std::string shown = cameraPlace_ + "/";
    for (std::size_t i = cameraRoot_.size(); i < drivePath.size(); ++i)
        shown += drivePath[i] == '\\' && i < nameStart ? '/' : drivePath[i];
    return shown;
}

std::string ConsoleHost::RealOfBadName(const std::string& drivePath) const {
    // The name holds "\", which the drive path cannot tell from a folder's
    // end. The folders above it have none (such a folder is not entered),
    // so the first split that names an existing entry is the one.
    const bool folder = !drivePath.empty() && drivePath.back() == '\\';
    // The closing "\" marks a folder. It is taken off so that the searches below don't try it as a
    // split, and comes back as "/".
    const std::string path = folder ? drivePath.substr(0, drivePath.size() - 1) : drivePath;
    if (!cameraRoot_.empty() && path.rfind(cameraRoot_, 0) == 0) {
        // On a camera: the name starts after the last folder the camera has.
        std::size_t nameStart = cameraRoot_.size();
        // For "S:\DCIM\a\b.jpg" with the file "a\b.jpg", "S:\DCIM\" exists and moves nameStart to
        // 8; "S:\DCIM\a\" does not and ends the loop, so the last "\" is kept as part of the name.
        for (std::size_t cut = path.find('\\', nameStart); cut != std::string::npos; cut = path.find('\\', cut + 1)) {
            if (!platform_.DirectoryExists(path.substr(0, cut + 1))) break;
            nameStart = cut + 1;
        }
        return OnCamera(path, nameStart) + (folder ? "/" : "");
    }
    for (std::size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1)) {
        std::optional<std::string> parent = platform_.RealPath(path.substr(0, cut + 1));
        if (!parent) continue;
        // The rest of the path is appended directly, so the parent needs exactly one "/" at its
        // end.
        if (parent->empty() || parent->back() != '/') *parent += '/';
        const std::string real = *parent + path.substr(cut + 1);
        struct stat st {};
        // lstat looks at the entry itself, so a link whose target is gone still counts as
        // existing.
        if (::lstat(real.c_str(), &st) == 0) return folder ? real + "/" : real;
    }
    // No split named an existing entry, for instance because it has vanished since; the plain
    // translation is the best left.
    return Real(drivePath);
}

std::string ConsoleHost::Shown(const std::string& drivePath) const { return Escaped(Real(drivePath)); }

std::string ConsoleHost::Escaped(const std::string& realPath) { return Printable(realPath); }

// Clears the progress line first, or the message would be appended to it. Goes to standard error,
// which leaves standard output to lists and the JSON document, and is not silenced by --quiet.
void ConsoleHost::Problem(const std::string& text) {
    EndProgress();
    std::cerr << "tagablage-cli: " << text << "\n";
}

void ConsoleHost::LeftOut(const LeftOutReport& report) {
    const std::string real = report.reason == LeftOutReason::BadName ? RealOfBadName(report.path) : Real(report.path);
    // The unescaped path is stored, because the JSON writer does its own encoding and needs the
    // exact bytes.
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
    // Returns before the path is translated, as RealOfBadName may query the file system for each
    // split.
    if (!options_.json && !options_.verbose) return;
    const std::string real = report.badName ? RealOfBadName(report.path) : Real(report.path);
    if (options_.json) summary_.leftOnCard.push_back({real, report.kind});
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

void ConsoleHost::DrawProgress() {
    if (!progress_) return;
    const auto now = std::chrono::steady_clock::now();
    // A skipped draw is not made up for: the counts are already stored, and the next call after
    // the interval shows them.
    if (now - lastDrawn_ < kProgressInterval) return;
    lastDrawn_ = now;
    progressShown_ = true;
    // "\r" goes back to the first column and "\033[K" erases to the line's end, so a shorter text
    // leaves nothing of a longer one.
    if (options_.check)
        std::cerr << "\r\033[K" << checked_ << " geprüft" << std::flush;
    else
        std::cerr << "\r\033[K" << counts_.found << " gefunden, " << counts_.copied
                  << (options_.dryRun ? " zu kopieren" : " kopiert") << std::flush;
}

void ConsoleHost::EndProgress() {
    // Does nothing when no line is shown, so callers need not check, and no escape codes reach a
    // standard error that is not a terminal.
    if (progressShown_) std::cerr << "\r\033[K" << std::flush;
    progressShown_ = false;
}

bool ConsoleHost::CopyFailed(const PhotoReport& report) {
    // After a second interrupt the copies still waiting are dropped on
    // purpose: the summary says so once.
    if (AbortRequested()) return false;
    Problem("nicht kopiert: " + Shown(report.source) + " -> " + Shown(report.target) + ": " + report.error);
    return false;  // the run goes on with the next photo
}

void ConsoleHost::TellDay(const PhotoReport& report) {
    // Stays null for a photo whose date was found. The folder name is printed in either case; the
    // reason only follows it.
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
    // Keep comes before the returns below, which would otherwise leave the JSON lists empty.
    // Copied and filtered-out photos get no entry there.
    if (options_.json) Keep(report);
    if (options_.verbose) TellDay(report);
    if (!options_.dryRun || options_.quiet || options_.json) return;
    const char* what = nullptr;
    // Both labels are padded to eleven characters so that the paths line up.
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
        // TellDay takes a PhotoReport, so one is made with just the fields it reads. This happens
        // before the filter test: --verbose names the day of filtered-out photos too.
        PhotoReport day;
        day.source = report.source;
        day.day = report.day;
        day.dateOutcome = report.dateOutcome;
        TellDay(day);
    }
    if (report.outcome == CheckOutcome::FilteredOut) return;
    // Counts photos within the filter, whatever the result; the progress line shows this number.
    ++checked_;
    const char* what = nullptr;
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
    // Outcomes without a list entry only move the progress. Past the switch, what and list are
    // therefore set.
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
    // Puts the progress line back below the printed one, unless the last draw was less than the
    // interval ago.
    DrawProgress();
}

}  // namespace tagablage::cli
