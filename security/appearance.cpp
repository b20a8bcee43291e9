// The logo and the default font of the library's dialogs; see appearance.h.
#include "security/appearance.h"

#include "runtime/text/text.h"

namespace warden::security {

// Holds the logo file and default font that dialogs ask for, cutting each setting to its width as
// it is stored.
void Appearance::setLogo(std::string_view file) {
    logoFile_ = std::string(file.substr(0, kLogoFileWidth));
}

void Appearance::setFont(std::optional<std::string_view> name, std::optional<std::int32_t> size,
                         std::optional<std::int32_t> colour, std::optional<std::int32_t> style) {
    if (name) {
        font_.name = std::string(name->substr(0, kFontNameWidth));
    }
    if (size) {
        // The cast keeps the low 16 bits, so 65546 is stored as 10.
        font_.size = static_cast<std::int16_t>(*size);
    }
    if (colour) {
        font_.colour = *colour;
    }
    if (style) {
        font_.style = static_cast<std::int16_t>(*style);
    }
}

void Appearance::chooseFont() {
    if (const auto chosen = runtime::chooseFont(font_)) {
        setFont(chosen->name, chosen->size, chosen->colour, chosen->style);
    }
}

// The fallback name is written into the setting itself, so font() also reports it afterwards;
// size, colour and style stay as set.
runtime::FontSpec Appearance::dialogFont() {
    if (runtime::trimRight(font_.name).empty()) {
        font_.name = std::string(kFallbackFontName);
    }
    return font_;
}

}  // namespace warden::security
