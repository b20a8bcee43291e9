// Messages and errors of liblingo.so; see messages.h.
#include "intl/messages.h"

#include <algorithm>
#include <array>

#include "intl/library.h"
#include "intl/text_lookup.h"
#include "runtime/program/program_end.h"
#include "runtime/text/text.h"
#include "runtime/windows/message_box.h"

namespace warden::lingo {
namespace {

// Builds and shows the library's messages: it prepares message box text, looks up warnings, fills
// templates and reports the calling thread's last error. showLingoError reads the number, finds
// its text in this table and keeps that text for reportedErrorText to return later. The order of
// the table is the numbering: error n is at index n - 1, so an entry may not be moved or inserted
// in between.
constexpr std::array<std::string_view, 11> kErrorTexts{
    "No resource file found",
    "Error opening resource file",
    "Record not found in resource file",
    "Other error getting record",
    "Collating sequence not found in resource file",
    "Case string not found in resource file",
    "Month names not found in resource file",
    "Abbreviated month names not found in resource file",
    "AM/PM names not found in resource file",
    "Too many places in number picture token",
    "Text not stored in resource file",
};

constexpr std::string_view kLineBreakMark = "<10>";

// One text serves the whole process, whereas the error number is kept per thread.
std::string& errorText() {
    static std::string text;
    return text;
}

}  // namespace

std::optional<std::string_view> errorTextOf(int32_t number) {
    if (number < 1 || number > static_cast<int32_t>(kErrorTexts.size())) {
        return std::nullopt;
    }
    return kErrorTexts[static_cast<std::size_t>(number - 1)];
}

std::string messageText(std::string_view text, std::string_view moreText) {
    // The cut comes before the marks are replaced, so each "<10>" counts as four of the 255
    // characters, and a mark split by the cut stays as plain characters.
    std::string message(text.substr(0, std::min(text.size(), kMessageTextLength)));
    for (std::size_t mark = message.find(kLineBreakMark); mark != std::string::npos;
         mark = message.find(kLineBreakMark, mark + 1)) {
        message.replace(mark, kLineBreakMark.size(), "\n");
    }
    message.resize(runtime::trimRight(message).size());
    message += "\n\n";
    message += runtime::trimRight(moreText);
    return message;
}

int32_t showMessage(std::string_view text, std::string_view moreText, std::string_view caption,
                    std::string_view icon, int32_t buttons, int32_t defaultButton,
                    int32_t /*style*/) {
    runtime::MessageBoxRequest request;
    request.text = messageText(text, moreText);
    request.caption = std::string(caption);
    request.icon = runtime::messageIconFromName(icon).value_or(runtime::MessageIcon::None);
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return runtime::showMessageBox(request);
}

std::string warningText(std::string_view key, std::string_view defaultText, uint32_t options,
                        int32_t userCode) {
    return lookUpText(key, defaultText, kWarningSection, options, 0, userCode);
}

std::string mergeTexts(std::string_view templ, std::string_view text1, std::string_view text2,
                       std::string_view text3, std::string_view text4) {
    const std::array<std::string_view, 4> texts{text1, text2, text3, text4};
    std::string result(templ);
    for (std::size_t n = 0; n < texts.size(); ++n) {
        // Index 0 gives "%1" and index 3 gives "%4"; a template without the marker simply leaves
        // that text out.
        const std::string marker{'%', static_cast<char>('1' + n)};
        const std::size_t at = result.find(marker);
        if (at != std::string::npos) {
            result.replace(at, marker.size(), runtime::trimRight(texts[n]));
        }
    }
    // Filling in never lengthens the template: "Delete %1?" has 10 characters, so with "file" the
    // result is cut to "Delete fil". Blanks at the end of the template make room for longer texts.
    result.resize(std::min(result.size(), templ.size()));
    result.resize(runtime::trimRight(result).size());
    return result;
}

void showLingoError(std::string_view text) {
    const int32_t number = lingoError();
    if (number == 0) {
        return;
    }
    // A number outside the table skips this step, so the message below pairs it with the text of
    // an earlier report, or with none.
    if (const std::optional<std::string_view> known = errorTextOf(number)) {
        errorText() = std::string(known->substr(0, std::min(known->size(), kErrorTextLength)));
    }
    std::string message(text);
    message += ' ';
    message += std::to_string(number);
    message += ' ';
    message += errorText();
    // Trimming removes the blank left after the number when there is no error text.
    runtime::stopPrompt(runtime::trimRight(message));
}

const std::string& reportedErrorText() {
    return errorText();
}

}  // namespace warden::lingo
