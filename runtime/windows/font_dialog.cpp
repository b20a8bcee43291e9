// The font dialog in the three backends; see font_dialog.h.
//
// The Qt form is one dialog: the standard font chooser (embedded, without its own buttons), a
// colour button that opens the standard colour dialog, and OK / Cancel.
#include "runtime/windows/font_dialog.h"

#include <charconv>
#include <cstdio>

#include "runtime/windows/qt_backend.h"
#include "runtime/windows/ui_backend.h"
#include "runtime/windows/ui_script.h"
#include "runtime/windows/user_wait.h"

namespace warden::runtime {

namespace {

std::string hexText(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(value));
    return text;
}

std::optional<std::int64_t> parseNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<FontSpec> scriptedChooseFont(const FontSpec& initial, std::string_view title) {
    UiRecordEntry shown{"font",
                        {{"title", std::string(title)},
                         {"name", initial.name},
                         {"size", std::to_string(initial.size)},
                         {"colour", hexText(initial.colour)},
                         {"style", hexText(initial.style)}}};
    const UiScriptStep step = takeUiStep({"font"}, shown);
    if (step.arguments.size() == 1 && step.arguments[0] == "cancel") {
        recordUiShown(std::move(shown));
        return std::nullopt;
    }
    if (step.arguments.empty()) {
        recordUiShown(std::move(shown));
        return initial;
    }
    if (step.arguments.size() != 4) {
        failUiStep(step, "\"font\" takes nothing, \"cancel\", or a name, size, colour and style",
                   shown);
    }
    const auto size = parseNumber(step.arguments[1]);
    const auto colour = parseNumber(step.arguments[2]);
    const auto style = parseNumber(step.arguments[3]);
    if (!size || *size < 1 || *size > 1000) {
        failUiStep(step, "the size must be 1 to 1000 points", shown);
    }
    if (!colour || *colour < 0 || *colour > 0xFFFFFF) {
        failUiStep(step, "the colour must be 0x000000 to 0xFFFFFF", shown);
    }
    if (!style || *style < 0 || *style > 0x7FFF) {
        failUiStep(step, "the style must be 0 to 0x7FFF", shown);
    }
    recordUiShown(std::move(shown));
    return FontSpec{step.arguments[0], static_cast<int>(*size), static_cast<std::int32_t>(*colour),
                    static_cast<std::int32_t>(*style)};
}

}  // namespace

std::int32_t fontWeight(std::int32_t style) {
    const std::int32_t weight = style & font_style::WeightMask;
    return weight == 0 ? font_style::Regular : weight;
}

std::optional<FontSpec> chooseFont(const FontSpec& initial, std::string_view title) {
    requireUiThread("the font dialog");
    const UserWait forTheUser;
    switch (currentUiBackend()) {
        case UiBackend::Scripted:
            return scriptedChooseFont(initial, title);
        case UiBackend::Qt:
            return qtBackend()->chooseFont(initial, title);
        case UiBackend::None:
            break;
    }
    std::fprintf(stderr, "%.*s: no display and no UI script, so the dialog cannot be shown\n",
                 static_cast<int>(title.size()), title.data());
    return std::nullopt;
}

}  // namespace warden::runtime
