/*
 * Passes UTF-8 bytes through QString with their explicit length, so embedded zero bytes survive,
 * and upper-cases there.
 */
#include "ui/kit/Text.h"

#include <QLocale>

namespace tagablage::ui {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string UpperCaseLocale(const std::string& text) { return QLocale().toUpper(FromUtf8(text)).toStdString(); }

}  // namespace tagablage::ui
