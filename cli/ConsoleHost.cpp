#include "cli/ConsoleHost.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace tagablage::cli {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

void PutKey(char (&slot)[11], const std::string& day) {
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, day.data(), std::min(day.size(), sizeof slot - 1));
}

}  // namespace

ConsoleHost::ConsoleHost(const Options& options, const std::string& today, FileServices& platform,
                         const volatile std::sig_atomic_t& interrupted)
    : options_(options), platform_(platform), interrupted_(interrupted), progress_(::isatty(STDERR_FILENO) == 1) {
    PutKey(keys_.From, options.from);
    PutKey(keys_.To, options.to);
    PutKey(keys_.Today, options.today ? today : std::string());
}

void ConsoleHost::ShowFoundCount(std::uint32_t count) { found_ = count; }

void ConsoleHost::ShowCopiedCount(std::uint32_t count) { copied_ = count; }

std::string ConsoleHost::Shown(const std::string& drivePath) const {
    // Names come from a card: control bytes would move the cursor, clear
    // the screen or fake a line of our own.
    std::string shown;
    for (char c : platform_.RealPath(drivePath).value_or(drivePath)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

void ConsoleHost::Problem(const std::string& text) {
    EndProgress();
    std::cerr << "tagablage-cli: " << text << "\n";
}

void ConsoleHost::LeftOut(const LeftOutReport& report) {
    std::string why;
    switch (report.reason) {
    case LeftOutReason::Unreadable: why = "Ordner nicht lesbar: " + report.error; break;
    case LeftOutReason::Link: why = "symbolische Verknüpfung, ihr wird nicht gefolgt"; break;
    case LeftOutReason::OtherDevice: why = "anderes Laufwerk in QUELLE, wird nicht durchsucht"; break;
    case LeftOutReason::BadName: why = "der Name enthält \"\\\" und kann nicht kopiert werden"; break;
    }
    Problem("ausgelassen: " + Shown(report.path) + ": " + why);
}

void ConsoleHost::DrawProgress() {
    if (!progress_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDrawn_ < kProgressInterval) return;
    lastDrawn_ = now;
    progressShown_ = true;
    std::cerr << "\r\033[K" << found_ << " gefunden, " << copied_ << (options_.dryRun ? " zu kopieren" : " kopiert")
              << std::flush;
}

void ConsoleHost::EndProgress() {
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

void ConsoleHost::PhotoDone(const PhotoReport& report) {
    if (!options_.dryRun) return;
    const char* what = nullptr;
    switch (report.outcome) {
    case PhotoOutcome::WouldCopy: what = "kopieren   "; break;
    case PhotoOutcome::AlreadyPresent: what = "vorhanden  "; break;
    default: return;  // filtered out; failures went to standard error
    }
    EndProgress();
    std::cout << what << Shown(report.source) << " -> " << Shown(report.target) << "\n";
}

}  // namespace tagablage::cli
