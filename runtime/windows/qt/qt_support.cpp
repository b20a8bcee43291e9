// The process's QApplication and the conversions at the widget boundary; see qt_support.h.
#include "runtime/windows/qt/qt_support.h"

#include <QApplication>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace warden::runtime {

namespace {

// Supplies the one QApplication that widgets need and translates values where they enter or leave
// Qt. Texts pass between code page 1252 bytes and QString, colours between packed integers and
// QColor, and fonts between FontSpec and QFont. The font conversions build on the text and colour
// ones, so a change to either of those also changes fonts.
constexpr const char* kCp1252 = "windows-1252";

}  // namespace

QApplication& ensureQtApplication() {
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        if (auto* widgets = qobject_cast<QApplication*>(existing)) {
            return *widgets;
        }
        throw std::runtime_error("the process runs a Qt application without widgets");
    }
    // Made once and kept for the life of the process: destroying it at exit would run after
    // parts of Qt are already gone.
    static int argc = 1;
    // QApplication keeps references to argc and argv, so both must live as long as it does; hence
    // the statics.
    static char programName[] = "warden";
    static char* argv[] = {programName, nullptr};
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

QString fromCp1252(std::string_view text) {
    QStringDecoder decoder(kCp1252);
    return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

std::string toCp1252(const QString& text) {
    QStringEncoder encoder(kCp1252);
    const QByteArray whole = encoder(text);
    if (!encoder.hasError()) {
        return whole.toStdString();
    }
    // Some character has no place in the code page: convert one character at a time so that
    // each such character becomes "?".
    std::string result;
    for (qsizetype at = 0; at < text.size();) {
        // A surrogate pair is taken as one character, so an emoji gives one "?" rather than two.
        const qsizetype length = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        // A new encoder each time, since the error state of one would carry over to later
        // characters.
        QStringEncoder single(kCp1252);
        const QByteArray bytes = single(QStringView(text).mid(at, length));
        result += single.hasError() ? std::string("?") : bytes.toStdString();
        at += length;
    }
    return result;
}

QColor toQColor(std::int32_t colour) {
    // Red is the lowest byte: 0x000080FF gives red 255, green 128, blue 0. The top byte is
    // ignored.
    const auto value = static_cast<std::uint32_t>(colour);
    return QColor(static_cast<int>(value & 0xFFU), static_cast<int>((value >> 8) & 0xFFU),
                  static_cast<int>((value >> 16) & 0xFFU));
}

std::int32_t fromQColor(const QColor& colour) {
    // Alpha is dropped here, so a translucent colour comes back from toQColor opaque.
    const QColor rgb = colour.toRgb();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(rgb.red()) |
                                     (static_cast<std::uint32_t>(rgb.green()) << 8) |
                                     (static_cast<std::uint32_t>(rgb.blue()) << 16));
}

QFont toQFont(const FontSpec& font) {
    QFont result(fromCp1252(font.name));
    result.setPointSize(font.size > 0 ? font.size : FontSpec{}.size);
    // Qt 6 accepts weights from 1 to 1000 only.
    result.setWeight(static_cast<QFont::Weight>(std::clamp(fontWeight(font.style), 1, 1000)));
    result.setItalic((font.style & font_style::Italic) != 0);
    result.setUnderline((font.style & font_style::Underline) != 0);
    result.setStrikeOut((font.style & font_style::Strikeout) != 0);
    return result;
}

FontSpec fromQFont(const QFont& font, const QColor& colour) {
    FontSpec result;
    result.name = toCp1252(font.family());
    // A font sized in pixels reports -1 from both calls; toQFont turns such a size into the
    // FontSpec default.
    result.size =
        font.pointSize() > 0 ? font.pointSize() : static_cast<int>(std::lround(font.pointSizeF()));
    result.colour = fromQColor(colour);
    result.style = static_cast<std::int32_t>(font.weight()) |
                   (font.italic() ? font_style::Italic : 0) |
                   (font.underline() ? font_style::Underline : 0) |
                   (font.strikeOut() ? font_style::Strikeout : 0);
    return result;
}

}  // namespace warden::runtime
