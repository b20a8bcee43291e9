// What every Qt backend needs: the one QApplication of the process, and the conversions at the
// widget boundary (texts are code page 1252 bytes everywhere else; colours and styles as in
// font_dialog.h). Only the Qt backends include this header.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/windows/font_dialog.h"

class QApplication;

namespace warden::runtime {

// The process's QApplication: the host's own when it made one, else one made here on first
// use (and kept until the process ends). Never makes a second one.
QApplication& ensureQtApplication();

// Code page 1252 bytes to a QString and back; characters that code page 1252 cannot hold
// become "?".
QString fromCp1252(std::string_view text);
std::string toCp1252(const QString& text);

// Colour values 0x00BBGGRR.
QColor toQColor(std::int32_t colour);
std::int32_t fromQColor(const QColor& colour);

// A QFont with the font's name, size, weight and attributes (colour is not part of QFont).
QFont toQFont(const FontSpec& font);
// The font of a QFont and a colour.
FontSpec fromQFont(const QFont& font, const QColor& colour);

}  // namespace warden::runtime
