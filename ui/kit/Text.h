#pragma once

#include <QString>

#include <string>

namespace tagablage::ui {

// The program keeps texts as UTF-8 bytes.
QString FromUtf8(const std::string& text);

// Upper case by the locale's rules ("ä" gives "Ä"); UTF-8 in and out.
std::string UpperCaseLocale(const std::string& text);

}  // namespace tagablage::ui
