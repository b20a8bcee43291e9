// The screen cover; see screen_cover.h. The Qt form is in runtime/windows/qt/qt_module.cpp.
#include "runtime/windows/screen_cover.h"

#include <string>
#include <utility>

#include "runtime/windows/qt_backend.h"
#include "runtime/windows/ui_backend.h"
#include "runtime/windows/ui_script.h"

namespace warden::runtime {

namespace {

class ScriptedCover final : public ScreenCover::Backend {
  public:
    explicit ScriptedCover(std::string_view name) : name_(name) { recordUiShown(entry("open")); }
    ~ScriptedCover() override {
        if (uiScriptActive()) {
            recordUiShown(entry("close"));
        }
    }

  private:
    UiRecordEntry entry(std::string_view event) const {
        UiRecordEntry shown{"cover", {}};
        if (!name_.empty()) {
            shown.details.emplace_back("name", name_);
        }
        shown.details.emplace_back("event", std::string(event));
        return shown;
    }

    std::string name_;
};

class AbsentCover final : public ScreenCover::Backend {};

}  // namespace

ScreenCover::ScreenCover(std::string_view name, std::string_view title) {
    switch (currentUiBackend()) {
        case UiBackend::Qt:
            backend_ = qtBackend()->makeScreenCover(title.empty() ? name : title);
            break;
        case UiBackend::Scripted:
            backend_ = std::make_unique<ScriptedCover>(name);
            break;
        case UiBackend::None:
            backend_ = std::make_unique<AbsentCover>();
            break;
    }
}

ScreenCover::~ScreenCover() = default;

}  // namespace warden::runtime
