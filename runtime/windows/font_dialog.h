// Fonts as the dialogs and windows carry them, and the font dialog ("Choose Font").
//
// A font is a typeface name (code page 1252), a point size, a colour and a style:
// - colour: 0x00BBGGRR (red in the low byte), as Windows colour values; 0 is black;
// - style: the weight (100 thin .. 900 black; 0 means regular, 400) in the low bits, plus the
//   attribute bits font_style::Italic, Underline and Strikeout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "warden.h"

namespace warden::runtime {

// The style values are the WD_FONT_* numbers that warden.h publishes for WD_SETDEFAULTFONT.
namespace font_style {
inline constexpr std::int32_t Thin = WD_FONT_THIN;
inline constexpr std::int32_t Light = WD_FONT_LIGHT;
inline constexpr std::int32_t Regular = WD_FONT_REGULAR;
inline constexpr std::int32_t Medium = WD_FONT_MEDIUM;
inline constexpr std::int32_t Bold = WD_FONT_BOLD;
inline constexpr std::int32_t Black = WD_FONT_BLACK;
inline constexpr std::int32_t WeightMask = 0x0FFF;
inline constexpr std::int32_t Italic = WD_FONT_ITALIC;
inline constexpr std::int32_t Underline = WD_FONT_UNDERLINE;
inline constexpr std::int32_t Strikeout = WD_FONT_STRIKEOUT;
}  // namespace font_style

struct FontSpec {
    std::string name;
    int size = 10;  // points
    std::int32_t colour = 0;
    std::int32_t style = 0;
    bool operator==(const FontSpec&) const = default;
};

// The weight part of a style, 400 when it is 0.
std::int32_t fontWeight(std::int32_t style);

// The title of the font dialog.
inline constexpr std::string_view kChooseFontTitle = "Choose Font";

// Shows the font dialog initialised with `initial`; returns the confirmed font, or nothing when
// the user cancels. With no display and no script it says so on standard error and returns
// nothing. Scripted: verb "font" (see docs/ui-script.md).
std::optional<FontSpec> chooseFont(const FontSpec& initial,
                                   std::string_view title = kChooseFontTitle);

}  // namespace warden::runtime
