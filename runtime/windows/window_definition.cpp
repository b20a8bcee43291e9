// Windows as data; see window_definition.h.
#include "runtime/windows/window_definition.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "runtime/text/text.h"

namespace warden::runtime {
namespace {

struct NamedKey {
    KeyCode code;
    std::string_view name;
};

constexpr std::array kKeyNames{
    NamedKey{KeyCode::Enter, "Enter"},
    NamedKey{KeyCode::Escape, "Escape"},
    NamedKey{KeyCode::Tab, "Tab"},
    NamedKey{KeyCode::Space, "Space"},
    NamedKey{KeyCode::Insert, "Insert"},
    NamedKey{KeyCode::Delete, "Delete"},
    NamedKey{KeyCode::Backspace, "Backspace"},
    NamedKey{KeyCode::Up, "Up"},
    NamedKey{KeyCode::Down, "Down"},
    NamedKey{KeyCode::Left, "Left"},
    NamedKey{KeyCode::Right, "Right"},
    NamedKey{KeyCode::PageUp, "PageUp"},
    NamedKey{KeyCode::PageDown, "PageDown"},
    NamedKey{KeyCode::Home, "Home"},
    NamedKey{KeyCode::End, "End"},
    NamedKey{KeyCode::F1, "F1"},
    NamedKey{KeyCode::F2, "F2"},
    NamedKey{KeyCode::F3, "F3"},
    NamedKey{KeyCode::F4, "F4"},
    NamedKey{KeyCode::F5, "F5"},
    NamedKey{KeyCode::F6, "F6"},
    NamedKey{KeyCode::F7, "F7"},
    NamedKey{KeyCode::F8, "F8"},
    NamedKey{KeyCode::F9, "F9"},
    NamedKey{KeyCode::F10, "F10"},
    NamedKey{KeyCode::F11, "F11"},
    NamedKey{KeyCode::F12, "F12"},
    NamedKey{KeyCode::DoubleClick, "DoubleClick"},
};

struct NamedModifier {
    std::uint8_t bit;
    std::string_view prefix;
};

constexpr std::array kModifierNames{NamedModifier{kCtrl, "Ctrl+"}, NamedModifier{kShift, "Shift+"},
                                    NamedModifier{kAlt, "Alt+"}};

ControlDefinition makeControl(ControlKind kind, std::string name, std::string text,
                              DialogRect rect) {
    ControlDefinition control;
    control.kind = kind;
    control.name = std::move(name);
    control.text = std::move(text);
    control.rect = rect;
    return control;
}

}  // namespace

std::string keyName(const Key& key) {
    std::string name;
    for (const auto& modifier : kModifierNames) {
        if ((key.modifiers & modifier.bit) != 0) {
            name += modifier.prefix;
        }
    }
    if (key.code == KeyCode::Character) {
        name += key.character;
        return name;
    }
    for (const auto& named : kKeyNames) {
        if (named.code == key.code) {
            name += named.name;
            return name;
        }
    }
    name += "None";
    return name;
}

Key parseKey(std::string_view name) {
    Key key;
    bool foundModifier = true;
    while (foundModifier && name.size() > 1) {
        foundModifier = false;
        for (const auto& modifier : kModifierNames) {
            if (name.size() > modifier.prefix.size() &&
                equalsIgnoringAsciiCase(name.substr(0, modifier.prefix.size()), modifier.prefix)) {
                key.modifiers |= modifier.bit;
                name.remove_prefix(modifier.prefix.size());
                foundModifier = true;
            }
        }
    }
    for (const auto& named : kKeyNames) {
        if (equalsIgnoringAsciiCase(name, named.name)) {
            key.code = named.code;
            key.character = named.code == KeyCode::Space ? ' ' : '\0';
            return key;
        }
    }
    if (name.size() == 1) {
        key.code = KeyCode::Character;
        key.character = name.front();
        return key;
    }
    throw std::invalid_argument("not a key: " + std::string(name));
}

std::string_view controlKindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Prompt:
            return "prompt";
        case ControlKind::Entry:
            return "entry";
        case ControlKind::Display:
            return "display";
        case ControlKind::Text:
            return "text";
        case ControlKind::Button:
            return "button";
        case ControlKind::OptionGroup:
            return "option group";
        case ControlKind::Radio:
            return "radio";
        case ControlKind::DropList:
            return "drop-down list";
        case ControlKind::List:
            return "list";
        case ControlKind::Image:
            return "image";
        case ControlKind::Region:
            return "click region";
        case ControlKind::Progress:
            return "progress bar";
    }
    return "control";
}

const ControlDefinition& WindowDefinition::control(std::string_view controlName) const {
    return controls[indexOf(controlName)];
}

std::size_t WindowDefinition::indexOf(std::string_view controlName) const {
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (equalsIgnoringAsciiCase(controls[i].name, controlName)) {
            return i;
        }
    }
    throw std::invalid_argument("window " + name + " has no control " + std::string(controlName));
}

void WindowDefinition::check() const {
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const auto& control = controls[i];
        if (control.name.empty()) {
            throw std::invalid_argument("window " + name + ": a control has no name");
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (equalsIgnoringAsciiCase(controls[j].name, control.name)) {
                throw std::invalid_argument("window " + name + ": control " + control.name +
                                            " is defined twice");
            }
        }
        if (control.kind == ControlKind::Radio) {
            bool groupBefore = false;
            for (std::size_t j = 0; j < i; ++j) {
                groupBefore = groupBefore || (controls[j].kind == ControlKind::OptionGroup &&
                                              controls[j].name == control.group);
            }
            if (!groupBefore) {
                throw std::invalid_argument("window " + name + ": radio " + control.name +
                                            " has no option group " + control.group + " before it");
            }
        }
    }
}

ControlDefinition prompt(std::string name, std::string text, DialogRect rect) {
    return makeControl(ControlKind::Prompt, std::move(name), std::move(text), rect);
}

ControlDefinition entry(std::string name, DialogRect rect, std::string picture) {
    auto control = makeControl(ControlKind::Entry, std::move(name), {}, rect);
    control.picture = std::move(picture);
    return control;
}

ControlDefinition maskedEntry(std::string name, DialogRect rect, std::string picture) {
    auto control = entry(std::move(name), rect, std::move(picture));
    control.masked = true;
    return control;
}

ControlDefinition display(std::string name, DialogRect rect, std::string picture) {
    auto control = makeControl(ControlKind::Display, std::move(name), {}, rect);
    control.picture = std::move(picture);
    return control;
}

ControlDefinition textString(std::string name, std::string text, DialogRect rect) {
    return makeControl(ControlKind::Text, std::move(name), std::move(text), rect);
}

ControlDefinition button(std::string name, std::string text, DialogRect rect) {
    return makeControl(ControlKind::Button, std::move(name), std::move(text), rect);
}

ControlDefinition defaultButton(std::string name, std::string text, DialogRect rect) {
    auto control = button(std::move(name), std::move(text), rect);
    control.defaultButton = true;
    return control;
}

ControlDefinition optionGroup(std::string name, std::string text, DialogRect rect) {
    return makeControl(ControlKind::OptionGroup, std::move(name), std::move(text), rect);
}

ControlDefinition radio(std::string name, std::string text, std::string group, std::string value,
                        DialogRect rect) {
    auto control = makeControl(ControlKind::Radio, std::move(name), std::move(text), rect);
    control.group = std::move(group);
    control.value = std::move(value);
    return control;
}

ControlDefinition dropList(std::string name, DialogRect rect, std::string format) {
    auto control = makeControl(ControlKind::DropList, std::move(name), {}, rect);
    control.format = std::move(format);
    return control;
}

ControlDefinition listControl(std::string name, std::string message, DialogRect rect,
                              std::string format) {
    auto control = makeControl(ControlKind::List, std::move(name), std::move(message), rect);
    control.format = std::move(format);
    return control;
}

ControlDefinition image(std::string name, DialogRect rect, std::string file) {
    auto control = makeControl(ControlKind::Image, std::move(name), {}, rect);
    control.file = std::move(file);
    return control;
}

ControlDefinition clickRegion(std::string name, DialogRect rect) {
    return makeControl(ControlKind::Region, std::move(name), {}, rect);
}

ControlDefinition progressBar(std::string name, DialogRect rect) {
    return makeControl(ControlKind::Progress, std::move(name), {}, rect);
}

std::string withoutAccessMarks(std::string_view caption) {
    std::string plain;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                plain += '&';
                ++i;
            }
            continue;
        }
        plain += caption[i];
    }
    return plain;
}

}  // namespace warden::runtime
