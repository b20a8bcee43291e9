// warden-gallery: one window with every kind of control, run by whichever backend is in force
// (Qt widgets, or a UI script named by WARDEN_UI_SCRIPT). It shows how a dialog drives a window:
// it pages a list of thirty people itself, answers scroll, thumb-drag and key events, moves the
// progress bar on the timer, and refuses Escape.
//
// Options: --close-at-once posts a close request right after opening, so that the window shows
// once (and saves its snapshot when WARDEN_SNAPSHOT_DIR is set) and the program ends.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/windows/qt/qt_support.h"
#include "runtime/windows/ui_backend.h"
#include "runtime/windows/window.h"

namespace {

using namespace warden::runtime;

// A small shield drawn in code, registered as the built-in picture "~Gallery.png".
std::string shieldPicture() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(30, 80, 160));
    painter.setPen(QPen(QColor(10, 30, 70), 2));
    const QPointF outline[] = {{16, 2}, {29, 7}, {27, 20}, {16, 30}, {5, 20}, {3, 7}};
    painter.drawPolygon(outline, 6);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawLine(QPointF(10, 16), QPointF(15, 21));
    painter.drawLine(QPointF(15, 21), QPointF(23, 11));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

WindowDefinition galleryWindow() {
    std::string rights;
    for (const char* heading : {"Add", "Change", "Delete"}) {
        rights += std::string("27L|~") + heading + "~@s5@";
    }
    WindowDefinition window;
    window.name = "GALLERY$WINDOW";
    window.title = "Control Gallery";
    window.rect = {0, 0, 330, 200};
    window.timerHundredths = 50;
    auto insert = button("?Insert", "&Insert", {200, 160, 45, 14});
    insert.shortcut = plainKey(KeyCode::Insert);
    auto group = entry("?Group", {70, 50, 40, 12}, "@n-6");
    group.required = true;
    window.controls = {
        clickRegion("?LogoRegion", {295, 5, 30, 30}),
        prompt("?pLogin", "&Login", {5, 7, 60, 10}),
        entry("?Login", {70, 5, 55, 12}, "@s8"),
        prompt("?pPassword", "&Password", {5, 22, 60, 10}),
        maskedEntry("?Password", {70, 20, 55, 12}, "@s12"),
        prompt("?pSince", "Member since", {5, 37, 60, 10}),
        display("?Since", {70, 35, 55, 12}, "@D6"),
        prompt("?pGroup", "&Work Group", {5, 52, 60, 10}),
        group,
        textString("?Note", "Texts arrive already looked up.", {135, 7, 155, 10}),
        optionGroup("?Level", "Le&vel", {135, 20, 80, 55}),
        radio("?Supervisor", "&Supervisor", "?Level", "Supervisor", {140, 30, 70, 10}),
        radio("?Operator", "&Operator", "?Level", "Operator", {140, 42, 70, 10}),
        radio("?NoAccess", "&No Access", "?Level", "No Access", {140, 54, 70, 10}),
        prompt("?pAccess", "&Default Access", {5, 67, 60, 10}),
        dropList("?Access", {70, 65, 55, 60}, "48L@s12@"),
        listControl("?People", "Browsing Records", {5, 80, 320, 75},
                    "[60L~First Name~@s20@60L~Surname~@s20@](120)|~Operator Name~[" + rights +
                        "]|~Access Rights~55R(8)~Work Group~L@n6@"),
        progressBar("?Progress", {5, 162, 100, 10}),
        insert,
        defaultButton("?Ok", "&OK", {250, 160, 35, 14}),
        button("?Cancel", "&Cancel", {290, 160, 35, 14}),
        image("?Logo", {295, 5, 30, 30}, "~Gallery.png"),
    };
    window.controls[16].alertKeys = {plainKey(KeyCode::Space)};
    return window;
}

// The thirty people of the gallery's list, and the page the list shows.
class PeoplePage {
  public:
    PeoplePage() {
        const char* first[] = {"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"};
        const char* last[] = {"Adams", "Brown", "Clark", "Dunn", "Evans"};
        for (int i = 0; i < 30; ++i) {
            people_.push_back({first[i % 6], std::string(last[i / 6]) + " " + std::to_string(i + 1),
                               i % 2 == 0 ? "Yes" : "No", i % 3 == 0 ? "Yes" : "No",
                               i % 5 == 0 ? "Yes" : "No", std::to_string(i * 7)});
        }
    }

    void show(Window& window) {
        const int page = window.pageSize("?People");
        top_ = std::clamp(top_, 0, std::max(0, static_cast<int>(people_.size()) - page));
        const auto end = std::min(people_.size(), static_cast<std::size_t>(top_ + page));
        window.setRows("?People",
                       {people_.begin() + top_, people_.begin() + static_cast<long>(end)});
        window.setHighlightedRow("?People", std::clamp(row_, 1, static_cast<int>(end) - top_));
        window.setScrollBarShown("?People", true);
        const int last = std::max(1, static_cast<int>(people_.size()) - page);
        window.setThumb("?People", top_ * 100 / last);
    }

    void scroll(Window& window, ScrollKind kind) {
        const int page = window.pageSize("?People");
        row_ = window.highlightedRow("?People");
        switch (kind) {
            case ScrollKind::LineUp:
                row_ > 1 ? --row_ : --top_;
                break;
            case ScrollKind::LineDown:
                row_ < page ? ++row_ : ++top_;
                break;
            case ScrollKind::PageUp:
                top_ -= page;
                break;
            case ScrollKind::PageDown:
                top_ += page;
                break;
            case ScrollKind::Top:
                top_ = 0;
                row_ = 1;
                break;
            case ScrollKind::Bottom:
                top_ = static_cast<int>(people_.size());
                row_ = page;
                break;
        }
        show(window);
    }

    void drag(Window& window) {
        top_ = window.thumb("?People") * static_cast<int>(people_.size()) / 100;
        show(window);
    }

  private:
    std::vector<ListRow> people_;
    int top_ = 0;
    int row_ = 1;
};

int runGallery(bool closeAtOnce) {
    registerBuiltInImage("~Gallery.png", shieldPicture());
    Window window(galleryWindow());
    window.open();
    window.setFontEverywhere(FontSpec{"DejaVu Sans", 9, 0, 0});
    window.setValue("?Since", "71000");
    window.setValue("?Group", "7");
    window.setValue("?Level", "Operator");
    window.setRows("?Access", {{"All Access"}, {"No Access"}, {"Smith"}});
    window.setValue("?Access", "All Access");
    window.setFont("?Note", FontSpec{"DejaVu Serif", 9, 0x00800000, font_style::Italic});
    PeoplePage people;
    people.show(window);
    if (closeAtOnce) {
        window.requestClose();
    }
    int percent = 0;
    while (const auto event = window.nextEvent()) {
        std::printf("%s\n", describeEvent(*event).c_str());
        switch (event->kind) {
            case EventKind::Scroll:
                people.scroll(window, event->scroll);
                break;
            case EventKind::ThumbDrag:
                people.drag(window);
                break;
            case EventKind::Timer:
                percent = (percent + 10) % 110;
                window.setProgress("?Progress", percent);
                break;
            case EventKind::NewSelection:
                if (event->rightClick) {
                    window.popupMenu("&Insert|~&Change|-|&Select");
                }
                break;
            case EventKind::Accepted:
                if (event->control == "?Ok") {
                    if (const auto failed = window.validate()) {
                        window.setFocus(*failed);
                        window.beep();
                    } else {
                        window.close();
                    }
                } else if (event->control == "?Cancel") {
                    window.close();
                } else if (event->control == "?Level") {
                    const bool operatorLevel = window.value("?Level") == "Operator";
                    window.setEnabled("?Access", operatorLevel);
                    window.setEnabled("?pAccess", operatorLevel);
                }
                break;
            case EventKind::CloseRequest:
                if (event->reason == CloseReason::Escape) {
                    window.refuseClose();
                }
                break;
            default:
                break;
        }
    }
    std::printf("login=%s level=%s access=%s\n", window.value("?Login").c_str(),
                window.value("?Level").c_str(), window.value("?Access").c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool closeAtOnce = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--close-at-once") {
            closeAtOnce = true;
        } else {
            std::fprintf(stderr, "usage: %s [--close-at-once]\n", argv[0]);
            return 2;
        }
    }
    if (currentUiBackend() == UiBackend::Qt) {
        ensureQtApplication();
    }
    return runGallery(closeAtOnce);
}
