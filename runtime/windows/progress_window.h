// A small window with a title, a line of text and a progress bar (0 to 100 per cent), shown
// while long work runs on the UI thread. It lives as long as the object. The Qt backend handles
// pending events on every change, so the window repaints and stays responsive; the scripted
// backend records the opening, every change of what is shown, and the closing; with no display
// and no script nothing is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace warden::runtime {

class ProgressWindow {
  public:
    explicit ProgressWindow(std::string_view title, std::string_view text = {});
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    void setText(std::string_view text);
    // Clamped to 0..100.
    void setPercent(int percent);
    // `done` of `total` steps; a total of 0 or less counts as complete.
    void setProgress(std::int64_t done, std::int64_t total);

    int percent() const { return percent_; }
    const std::string& text() const { return text_; }

    // What shows the window: told the text and percentage each time they change.
    class Backend {
      public:
        virtual ~Backend() = default;
        virtual void show(const std::string& text, int percent) = 0;
    };

  private:
    std::unique_ptr<Backend> backend_;
    std::string text_;
    int percent_ = 0;
};

}  // namespace warden::runtime
