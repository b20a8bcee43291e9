// The progress window in its backends; see progress_window.h.
//
// Invariant: `backend_` is null exactly when nothing is shown (no display and no script), and
// every backend is told only about changes of what is shown.
#include "runtime/windows/progress_window.h"

#include <algorithm>
#include <memory>

#include "runtime/windows/qt_backend.h"
#include "runtime/windows/ui_backend.h"
#include "runtime/windows/ui_script.h"

namespace warden::runtime {

namespace {

// Keeps a progress window's text and percentage and passes them to a backend chosen once, at
// construction. The setters drop calls that change nothing, so a backend hears only of real
// changes; the scripted one turns each into a record entry. The window's constructor makes the
// first show call, so a script sees "open", then updates, then "close" when the object is
// destroyed.
class ScriptedProgress final : public ProgressWindow::Backend {
  public:
    explicit ScriptedProgress(std::string_view title) : title_(title) {}
    ~ScriptedProgress() override { record("close"); }
    ScriptedProgress(const ScriptedProgress&) = delete;
    ScriptedProgress& operator=(const ScriptedProgress&) = delete;

    void show(const std::string& text, int percent) override {
        const bool first = !opened_;
        opened_ = true;
        text_ = text;
        percent_ = percent;
        record(first ? "open" : "update");
    }

  private:
    // Each entry repeats the whole state, so "close" carries the last text and percentage shown.
    void record(const char* event) const {
        recordUiShown(UiRecordEntry{"progress",
                                    {{"event", event},
                                     {"title", title_},
                                     {"text", text_},
                                     {"percent", std::to_string(percent_)}}});
    }

    std::string title_;
    std::string text_;
    int percent_ = 0;
    bool opened_ = false;
};

std::unique_ptr<ProgressWindow::Backend> makeBackend(std::string_view title) {
    switch (currentUiBackend()) {
        case UiBackend::Scripted:
            return std::make_unique<ScriptedProgress>(title);
        case UiBackend::Qt:
            return qtBackend()->makeProgressWindow(title);
        case UiBackend::None:
            break;
    }
    return nullptr;
}

}  // namespace

ProgressWindow::ProgressWindow(std::string_view title, std::string_view text)
    : backend_(makeBackend(title)), text_(text) {
    // Runs in the body, after text_ and percent_ have their initial values, so the first show
    // reports the given text at 0 per cent.
    if (backend_) {
        backend_->show(text_, percent_);
    }
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::setText(std::string_view text) {
    if (text == text_) {
        return;
    }
    text_ = std::string(text);
    if (backend_) {
        backend_->show(text_, percent_);
    }
}

void ProgressWindow::setPercent(int percent) {
    // Clamping comes before the comparison, so 150 on a window already at 100 is no change and
    // tells the backend nothing.
    percent = std::clamp(percent, 0, 100);
    if (percent == percent_) {
        return;
    }
    percent_ = percent;
    if (backend_) {
        backend_->show(text_, percent_);
    }
}

void ProgressWindow::setProgress(std::int64_t done, std::int64_t total) {
    // Also keeps the division below from meeting a zero total and gives the clamp a valid range.
    if (total <= 0) {
        setPercent(100);
        return;
    }
    done = std::clamp<std::int64_t>(done, 0, total);
    // Computed in double because done * 100 could overflow 64 bits. The cast drops the fraction:
    // 199 of 200 is 99.5 and shows 99, so ordinary totals reach 100 only when all steps are done.
    setPercent(static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
}

}  // namespace warden::runtime
