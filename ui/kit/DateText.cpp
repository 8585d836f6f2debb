/*
 * Turns dates into text by a locale's short format with its two-digit year widened, or by a
 * caller's pattern in the C locale.
 */
#include "ui/kit/DateText.h"

#include <QLocale>
#include <QRegularExpression>

#include "ui/kit/Text.h"

namespace tagablage::ui {

std::string ShortDateText(QDate date) { return ShortDateText(date, QLocale()); }

QString FourDigitYearFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // The lookarounds match only a run of exactly two y: "dd.MM.yy" becomes "dd.MM.yyyy", while
    // "yyyy" stays as it is.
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

}  // namespace tagablage::ui
