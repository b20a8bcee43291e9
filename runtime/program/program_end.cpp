// The stop prompt and halting the program; see program_end.h.
#include "runtime/program/program_end.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "runtime/text/text.h"
#include "runtime/windows/message_box.h"
#include "runtime/windows/ui_script.h"
#include "runtime/windows/user_wait.h"

namespace warden::runtime {

namespace {

ProgramEndHandler& currentHandler() {
    static ProgramEndHandler handler;
    return handler;
}

[[noreturn]] void endTheDefaultWay(const ProgramEnd& end) {
    const std::string_view text = trimRight(end.haltText);
    if (!text.empty()) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
    std::fflush(nullptr);
    std::exit(end.status);
}

}  // namespace

ProgramEndHandler installProgramEndHandler(ProgramEndHandler handler) {
    return std::exchange(currentHandler(), std::move(handler));
}

void haltProgram(std::string_view haltText, int status) {
    requireUiThread("the end of the program (" + std::string(trimRight(haltText)) + ")");
    const ProgramEnd end{std::string(haltText), status == 0 ? kHaltStatus : status};
    if (uiScriptActive()) {
        recordUiShown(UiRecordEntry{"end", {{"text", end.haltText}}});
    }
    // A copy, so that a handler that replaces itself stays alive while it runs.
    if (const ProgramEndHandler handler = currentHandler()) {
        handler(end);
    }
    endTheDefaultWay(end);
}

void stopPrompt(std::string_view text) {
    MessageBoxRequest request;
    request.text = std::string(text);
    request.caption = std::string(kStopPromptCaption);
    request.icon = MessageIcon::Stop;
    request.buttons = message_button::Abort | message_button::Ignore;
    request.defaultButton = message_button::Abort;
    if (showMessageBox(request) == message_button::Abort) {
        haltProgram(text);
    }
}

ProgramEnded::ProgramEnded(ProgramEnd end)
    : std::runtime_error("program ended: " + end.haltText), end_(std::move(end)) {}

ScopedProgramEndCapture::ScopedProgramEndCapture()
    : previous_(installProgramEndHandler([](const ProgramEnd& end) { throw ProgramEnded(end); })) {}

ScopedProgramEndCapture::~ScopedProgramEndCapture() {
    installProgramEndHandler(std::move(previous_));
}

}  // namespace warden::runtime
