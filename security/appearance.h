// What every dialog of the library looks like: the logo file shown in its logo area and the
// default font of its window and controls. Library-wide, shared by every host application.
//
// Invariants: the logo file name is at most 144 bytes, the font name at most 20; the size and
// style keep the 16-bit range the settings are given in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/windows/font_dialog.h"

namespace warden::security {

inline constexpr std::size_t kLogoFileWidth = 144;
inline constexpr std::size_t kFontNameWidth = 20;
inline constexpr std::int16_t kDefaultFontSize = 10;
// The typeface used (and stored) when none is set at the time a dialog opens.
inline constexpr std::string_view kFallbackFontName = "Arial";

class Appearance {
  public:
    const std::string& logoFile() const { return logoFile_; }
    // `WD_SETLOGO`: the file, cut to 144 bytes.
    void setLogo(std::string_view file);

    // The default font as it is set (the name may be blank).
    const runtime::FontSpec& font() const { return font_; }
    // `WD_SETDEFAULTFONT` with at least one argument: each given one replaces its setting (the
    // name cut to 20 bytes, size and style to 16 bits).
    void setFont(std::optional<std::string_view> name, std::optional<std::int32_t> size,
                 std::optional<std::int32_t> colour, std::optional<std::int32_t> style);
    // `WD_SETDEFAULTFONT` with none: the font dialog "Choose Font" starts from the current font;
    // a confirmed font becomes the default, a cancelled dialog changes nothing.
    void chooseFont();
    // The font a dialog opening now uses: "Arial" is stored first when no name is set.
    runtime::FontSpec dialogFont();

  private:
    std::string logoFile_;
    runtime::FontSpec font_{"", kDefaultFontSize, 0, 0};
};

}  // namespace warden::security
