/*
 * Wraps event handling, the beep, today's date and locale-dependent text conversion. Beep() and
 * Today() ask for an installed test replacement first and turn to the desktop or the system clock
 * only without one. Texts come in as UTF-8, become a QString for Qt's locale functions and go out
 * as UTF-8 again.
 */
#include "ui/kit/Toolkit.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

namespace tagablage::ui {

namespace {
ScopedToday* installedToday = nullptr;
}  // namespace

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void ProcessMessages() {
    // Deferred deletions are left to the main loop on purpose: forcing
    // them here could delete an object whose handler is still running
    // further up the stack.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Beep() {
    if (ScopedDialogAnswers* seam = ScopedDialogAnswers::Installed()) {
        seam->CountBeep();
        return;
    }
    QApplication::beep();
}

ScopedToday::ScopedToday(QDate date) : date_(date), previous_(installedToday) { installedToday = this; }

// Replacements nest through previous_, so the inner one must end first.
ScopedToday::~ScopedToday() { installedToday = previous_; }

ScopedToday* ScopedToday::Installed() { return installedToday; }

QDate Today() {
    if (installedToday) {
        return installedToday->Date();
    }
    return QDate::currentDate();
}

std::string ShortDateText(QDate date) { return ShortDateText(date, QLocale()); }

QString FourDigitYearFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // The lookarounds accept exactly two y: "dd.MM.yy" becomes "dd.MM.yyyy", while an existing
    // "yyyy" stays. Without them each half of it would match and give eight.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    format.replace(twoDigitYear, QStringLiteral("yyyy"));
    return format;
}

std::string ShortDateText(QDate date, const QLocale& locale) {
    return locale.toString(date, FourDigitYearFormat(locale)).toStdString();
}

std::string FormatDate(QDate date, const std::string& pattern) {
    if (!date.isValid()) {
        return {};
    }
    return QLocale::c().toString(date, FromUtf8(pattern)).toStdString();
}

std::string UpperCaseLocale(const std::string& text) { return QLocale().toUpper(FromUtf8(text)).toStdString(); }

}  // namespace tagablage::ui
