// Message boxes in the three backends; see message_box.h.
#include "runtime/windows/message_box.h"

#include <unistd.h>

#include <array>
#include <iostream>
#include <utility>

#include "runtime/text/text.h"
#include "runtime/windows/qt_backend.h"
#include "runtime/windows/ui_backend.h"
#include "runtime/windows/ui_script.h"
#include "runtime/windows/user_wait.h"
#include "runtime/windows/window_definition.h"

namespace warden::runtime {

namespace {

// Turns a message box request into one pressed button, whichever backend is active. showMessageBox
// checks the thread, opens the user wait and passes the request to the script, the Qt backend or
// the terminal. The script and terminal paths read the request through the same public helpers,
// which settle the effective button set, default and text, so both see the same box. One constant
// table of bits and names drives the button lists, the name lookups and the matching of typed
// answers, and no state is kept here between calls.
struct ButtonInfo {
    std::int32_t bit;
    std::string_view name;
};

// The order here is the order in which buttons are listed in records and prompts. The first
// letters all differ, which askOnTerminal relies on when it accepts a single letter; a new name
// must keep that true.
constexpr std::array<ButtonInfo, 8> kButtons{{
    {message_button::Ok, "OK"},
    {message_button::Yes, "Yes"},
    {message_button::No, "No"},
    {message_button::Abort, "Abort"},
    {message_button::Retry, "Retry"},
    {message_button::Ignore, "Ignore"},
    {message_button::Cancel, "Cancel"},
    {message_button::Help, "Help"},
}};

// Two names may share an icon. messageIconName returns the first match, so the preferred name must
// stand before its synonym: Stop is reported as "stop", while "hand" is only understood on input.
constexpr std::array<std::pair<std::string_view, MessageIcon>, 7> kIconNames{{
    {"none", MessageIcon::None},
    {"information", MessageIcon::Information},
    {"asterisk", MessageIcon::Information},
    {"exclamation", MessageIcon::Exclamation},
    {"question", MessageIcon::Question},
    {"stop", MessageIcon::Stop},
    {"hand", MessageIcon::Stop},
}};

std::string buttonList(std::int32_t buttons, std::string_view separator) {
    std::string list;
    for (const ButtonInfo& button : kButtons) {
        if ((buttons & button.bit) != 0) {
            // The separator goes in only once something is listed, so Yes and No with "+" give
            // "Yes+No" and a single button gives no stray separator.
            list += list.empty() ? "" : std::string(separator);
            list += button.name;
        }
    }
    return list;
}

// Records the effective values, not the raw request: an empty button set appears as "OK", and the
// default is the one that would really answer.
UiRecordEntry recordOf(const MessageBoxRequest& request) {
    UiRecordEntry entry{"message",
                        {{"text", messageBoxShownText(request)},
                         {"caption", request.caption},
                         {"icon", std::string(messageIconName(request.icon))},
                         {"buttons", buttonList(messageBoxButtons(request), "+")},
                         {"default", std::string(messageButtonName(messageBoxDefault(request)))}}};
    // Captions are recorded only when the request carries some. The list then covers every offered
    // button in table order, with the plain name standing in where a caption is absent, so it
    // lines up with "buttons".
    if (!request.buttonCaptions.empty()) {
        std::string captions;
        for (const ButtonInfo& button : kButtons) {
            if ((messageBoxButtons(request) & button.bit) != 0) {
                captions +=
                    (captions.empty() ? "" : "+") + messageButtonCaption(request, button.bit);
            }
        }
        entry.details.emplace_back("captions", captions);
    }
    return entry;
}

std::int32_t scriptedMessageBox(const MessageBoxRequest& request) {
    UiRecordEntry shown = recordOf(request);
    const UiScriptStep step = takeUiStep({"answer"}, shown);
    if (step.arguments.empty() || step.arguments.size() > 2) {
        failUiStep(step, "\"answer\" takes a button and an optional text", shown);
    }
    std::int32_t pressed = 0;
    // The word "default" is handled before the name lookup because it is no button name; it
    // resolves to the same button that an empty line on the terminal gives.
    if (step.arguments[0] == "default") {
        pressed = messageBoxDefault(request);
    } else if (const auto named = messageButtonFromName(step.arguments[0])) {
        pressed = *named;
    } else {
        failUiStep(step, "\"" + step.arguments[0] + "\" is no button name", shown);
    }
    // A name can be valid and still not be offered: "Cancel" against a box with Yes and No masks
    // to 0 and fails the step.
    if ((messageBoxButtons(request) & pressed) == 0) {
        failUiStep(step, "the box has no button " + std::string(messageButtonName(pressed)), shown);
    }
    // The optional second argument is a case-sensitive substring test on the shown text, so where
    // bars break lines it has to match the line feed, not the "|".
    if (step.arguments.size() == 2 &&
        messageBoxShownText(request).find(step.arguments[1]) == std::string::npos) {
        failUiStep(step, "the box's text does not contain \"" + step.arguments[1] + "\"", shown);
    }
    shown.details.emplace_back("pressed", std::string(messageButtonName(pressed)));
    recordUiShown(std::move(shown));
    return pressed;
}

// Both branches write to standard error, which keeps the box out of whatever the program prints on
// standard output.
std::int32_t terminalMessageBox(const MessageBoxRequest& request) {
    if (isatty(STDIN_FILENO) == 1) {
        return askOnTerminal(request, std::cin, std::cerr);
    }
    const std::int32_t answer = messageBoxDefault(request);
    std::cerr << "[" << request.caption << "] " << messageBoxShownText(request) << "\n(no display"
              << " and no terminal: answered " << messageButtonName(answer) << ")\n";
    std::cerr.flush();
    return answer;
}

}  // namespace

std::string messageBoxShownText(const MessageBoxRequest& request) {
    std::string text = request.text;
    if (request.barBreaksLine) {
        for (char& c : text) {
            if (c == '|') {
                c = '\n';
            }
        }
    }
    return text;
}

std::int32_t messageBoxButtons(const MessageBoxRequest& request) {
    // Masking comes before the empty test, so a value with only higher bits, such as 256, also
    // ends as OK alone. The result is therefore never 0, which messageBoxDefault depends on.
    const std::int32_t buttons = request.buttons & message_button::All;
    return buttons == 0 ? message_button::Ok : buttons;
}

std::int32_t messageBoxDefault(const MessageBoxRequest& request) {
    const std::int32_t buttons = messageBoxButtons(request);
    for (const ButtonInfo& button : kButtons) {
        // Equality with a single bit is required, so 0 or a sum of several buttons never counts as
        // a default and falls through to the lowest button.
        if (button.bit == request.defaultButton && (buttons & button.bit) != 0) {
            return button.bit;
        }
    }
    // Isolates the lowest set bit: for a set of 6 (binary 110), 6 & -6 is 2.
    return buttons & -buttons;
}

std::string_view messageButtonName(std::int32_t button) {
    for (const ButtonInfo& info : kButtons) {
        if (info.bit == button) {
            return info.name;
        }
    }
    return {};
}

std::string messageButtonCaption(const MessageBoxRequest& request, std::int32_t button) {
    const auto caption = request.buttonCaptions.find(button);
    // A caption made only of blanks counts as none, so a button never ends up with an empty label
    // for that reason.
    if (caption == request.buttonCaptions.end() || trimRight(caption->second).empty()) {
        return std::string(messageButtonName(button));
    }
    return withoutAccessMarks(trimRight(caption->second));
}

std::optional<std::int32_t> messageButtonFromName(std::string_view name) {
    for (const ButtonInfo& info : kButtons) {
        if (equalsIgnoringAsciiCase(info.name, name)) {
            return info.bit;
        }
    }
    return std::nullopt;
}

std::string_view messageIconName(MessageIcon icon) {
    for (const auto& [name, value] : kIconNames) {
        if (value == icon) {
            return name;
        }
    }
    return "none";
}

std::optional<MessageIcon> messageIconFromName(std::string_view name) {
    name = trim(name);
    constexpr std::string_view prefix = "ICON:";
    // The prefix is optional and matched in any letter case: "icon:Hand" loses five characters and
    // "Hand" then gives Stop. A bare "ICON:" leaves nothing and gives None, which differs from the
    // empty result for an unknown name.
    if (name.size() >= prefix.size() &&
        equalsIgnoringAsciiCase(name.substr(0, prefix.size()), prefix)) {
        name.remove_prefix(prefix.size());
    }
    if (name.empty()) {
        return MessageIcon::None;
    }
    for (const auto& [known, value] : kIconNames) {
        if (equalsIgnoringAsciiCase(known, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::int32_t askOnTerminal(const MessageBoxRequest& request, std::istream& in, std::ostream& out) {
    const std::int32_t buttons = messageBoxButtons(request);
    const std::int32_t defaultButton = messageBoxDefault(request);
    out << "[" << request.caption << "]";
    if (request.icon != MessageIcon::None) {
        out << " (" << messageIconName(request.icon) << ")";
    }
    out << "\n" << messageBoxShownText(request) << "\n";
    std::string line;
    while (true) {
        out << buttonList(buttons, " / ") << " [" << messageButtonName(defaultButton) << "]: ";
        out.flush();
        // End of input must end the loop, otherwise the prompt would repeat forever. The line feed
        // closes the unanswered prompt.
        if (!std::getline(in, line)) {
            out << "\n";
            return defaultButton;
        }
        // A view into `line`, valid only until the next getline overwrites it.
        const std::string_view answer = trim(line);
        if (answer.empty()) {
            return defaultButton;
        }
        for (const ButtonInfo& button : kButtons) {
            // Buttons outside the set are skipped before matching, so typing "c" on a box without
            // Cancel just asks again.
            if ((buttons & button.bit) == 0) {
                continue;
            }
            const bool byLetter =
                answer.size() == 1 && asciiLower(answer[0]) == asciiLower(button.name[0]);
            if (byLetter || equalsIgnoringAsciiCase(answer, button.name)) {
                return button.bit;
            }
        }
    }
}

std::int32_t showMessageBox(const MessageBoxRequest& request) {
    requireUiThread("the message box \"" + request.caption + "\"");
    // Lives until the function returns, so the wait spans whichever backend answers; it starts
    // only after the thread check has passed.
    const UserWait forTheUser;
    switch (currentUiBackend()) {
        case UiBackend::Scripted:
            return scriptedMessageBox(request);
        case UiBackend::Qt:
            return qtBackend()->showMessageBox(request);
        case UiBackend::None:
            break;
    }
    return terminalMessageBox(request);
}

}  // namespace warden::runtime
