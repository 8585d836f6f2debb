#pragma once

#include <QDate>
#include <QString>

#include <string>

class QLocale;

namespace tagablage::ui {

// The date in the locale's short date format, always with a four-digit
// year ("14.12.2026" for German). Without a locale: QLocale(), which is the
// system's unless a default was set.
std::string ShortDateText(QDate date);
std::string ShortDateText(QDate date, const QLocale& locale);

// The locale's short date format with the year always in four digits:
// many locales abbreviate it to two ("dd.MM.yy").
QString FourDigitYearFormat(const QLocale& locale);

// The date by a Qt date pattern, with C-locale digits: FormatDate(d,
// "yyyy-MM-dd") gives "2026-12-14". Empty for an invalid date.
std::string FormatDate(QDate date, const std::string& pattern);

}  // namespace tagablage::ui
