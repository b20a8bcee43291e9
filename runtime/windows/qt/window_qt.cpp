// The Qt 6 Widgets backend of windows; see window_qt.h.
#include "runtime/windows/qt/window_qt.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

#include "runtime/settings/regular_file.h"
#include "runtime/text/picture.h"
#include "runtime/windows/qt/qt_support.h"

namespace warden::runtime {
namespace {

constexpr const char* kControlProperty = "wardenControl";

std::vector<QPointer<QWidget>>& owners() {
    static std::vector<QPointer<QWidget>> stack;
    return stack;
}

std::function<void()>& waitHook() {
    static std::function<void()> hook;
    return hook;
}

// How many screen covers are up now; while any is, windows and boxes are kept above.
int& coversUp() {
    static int up = 0;
    return up;
}

// Moves the keyboard and mouse grab to where it should be now (see InputGrab below).
void refreshInputGrabs();

QWidget* currentOwner() {
    auto& stack = owners();
    while (!stack.empty() && stack.back().isNull()) {
        stack.pop_back();
    }
    return stack.empty() ? nullptr : stack.back().data();
}

Qt::Alignment qtAlignment(ColumnAlignment alignment) {
    switch (alignment) {
        case ColumnAlignment::Left:
            return Qt::AlignLeft | Qt::AlignVCenter;
        case ColumnAlignment::Centre:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case ColumnAlignment::Right:
        case ColumnAlignment::Decimal:
            return Qt::AlignRight | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

std::optional<Key> keyFromQt(const QKeyEvent& event) {
    Key key;
    const auto modifiers = event.modifiers();
    if (modifiers & Qt::ShiftModifier) {
        key.modifiers |= kShift;
    }
    if (modifiers & Qt::ControlModifier) {
        key.modifiers |= kCtrl;
    }
    if (modifiers & Qt::AltModifier) {
        key.modifiers |= kAlt;
    }
    static const std::map<int, KeyCode> kCodes{
        {Qt::Key_Return, KeyCode::Enter},  {Qt::Key_Enter, KeyCode::Enter},
        {Qt::Key_Escape, KeyCode::Escape}, {Qt::Key_Tab, KeyCode::Tab},
        {Qt::Key_Space, KeyCode::Space},   {Qt::Key_Insert, KeyCode::Insert},
        {Qt::Key_Delete, KeyCode::Delete}, {Qt::Key_Backspace, KeyCode::Backspace},
        {Qt::Key_Up, KeyCode::Up},         {Qt::Key_Down, KeyCode::Down},
        {Qt::Key_Left, KeyCode::Left},     {Qt::Key_Right, KeyCode::Right},
        {Qt::Key_PageUp, KeyCode::PageUp}, {Qt::Key_PageDown, KeyCode::PageDown},
        {Qt::Key_Home, KeyCode::Home},     {Qt::Key_End, KeyCode::End},
        {Qt::Key_F1, KeyCode::F1},         {Qt::Key_F2, KeyCode::F2},
        {Qt::Key_F3, KeyCode::F3},         {Qt::Key_F4, KeyCode::F4},
        {Qt::Key_F5, KeyCode::F5},         {Qt::Key_F6, KeyCode::F6},
        {Qt::Key_F7, KeyCode::F7},         {Qt::Key_F8, KeyCode::F8},
        {Qt::Key_F9, KeyCode::F9},         {Qt::Key_F10, KeyCode::F10},
        {Qt::Key_F11, KeyCode::F11},       {Qt::Key_F12, KeyCode::F12},
    };
    if (const auto found = kCodes.find(event.key()); found != kCodes.end()) {
        key.code = found->second;
        key.character = key.code == KeyCode::Space ? ' ' : '\0';
        return key;
    }
    const std::string text = toCp1252(event.text());
    if (text.size() == 1 && static_cast<unsigned char>(text.front()) >= 0x20 &&
        text.front() != 0x7f) {
        key.code = KeyCode::Character;
        key.character = text.front();
        key.modifiers &= static_cast<std::uint8_t>(~kShift);
        return key;
    }
    return std::nullopt;
}

// The largest picture file read: far beyond any logo.
constexpr std::size_t kLargestPicture = 64 * 1024 * 1024;

// A picture: built in ("~..."), or a file read without blocking and only when it is a regular
// file (a named pipe or a device in its place would hold the dialog up); a file that cannot be
// read shows no picture and says why on standard error.
QPixmap loadImage(const std::string& file) {
    QPixmap pixmap;
    std::optional<std::string> encoded;
    std::string problem;
    if (file.starts_with('~')) {
        encoded = builtInImage(file);
    } else if (!file.empty()) {
        encoded = readRegularFile(file, kLargestPicture, problem);
        if (!encoded) {
            std::cerr << "warden: cannot show the picture " << file << ": " << problem << '\n';
        }
    }
    if (encoded) {
        pixmap.loadFromData(reinterpret_cast<const uchar*>(encoded->data()),
                            static_cast<uint>(encoded->size()));
    }
    return pixmap;
}

// The top-level widget of a window: a close from the window system becomes a close request.
class WindowWidget final : public QWidget {
  public:
    WindowWidget(Window& window, QWidget* owner, Qt::WindowFlags flags)
        : QWidget(owner, flags), window_(window) {}

    bool closingForGood = false;

  protected:
    void closeEvent(QCloseEvent* event) override {
        if (closingForGood) {
            event->accept();
            return;
        }
        event->ignore();
        window_.userClose(CloseReason::CloseBox);
    }

  private:
    Window& window_;
};

// An invisible click area.
class RegionWidget final : public QWidget {
  public:
    RegionWidget(QWidget* parent, std::function<void()> pressed)
        : QWidget(parent), pressed_(std::move(pressed)) {
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            pressed_();
        }
    }

  private:
    std::function<void()> pressed_;
};

// Draws a list's cells with the indent and the right-edge lines of their columns.
class ColumnDelegate final : public QStyledItemDelegate {
  public:
    ColumnDelegate(QObject* parent, const Window& window, std::size_t list)
        : QStyledItemDelegate(parent), window_(window), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto& columns = window_.state(list_).columns.columns;
        const auto column = static_cast<std::size_t>(index.column());
        if (column >= columns.size()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const auto& format = columns[column];
        const int indent =
            static_cast<int>(std::lround(format.indent * dialogUnitScale(option.font).horizontal));
        QStyleOptionViewItem shifted(option);
        if (format.alignment == ColumnAlignment::Left) {
            shifted.rect.adjust(indent, 0, 0, 0);
        } else if (format.alignment != ColumnAlignment::Centre) {
            shifted.rect.adjust(0, 0, -indent, 0);
        }
        painter->fillRect(option.rect, (option.state & QStyle::State_Selected)
                                           ? option.palette.highlight()
                                           : option.palette.base());
        QStyledItemDelegate::paint(painter, shifted, index);
        if (format.rightBorder) {
            painter->save();
            painter->setPen(option.palette.color(QPalette::Dark));
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
            painter->restore();
        }
        const ControlState& state = window_.state(list_);
        if (window_.definition().controls[list_].currentColumnShown &&
            index.row() == state.highlighted - 1 && index.column() == state.lastClickedColumn - 1) {
            // The current cell: the column Space and the like act on.
            painter->save();
            QPen pen(option.palette.color(QPalette::HighlightedText));
            pen.setWidth(2);
            pen.setStyle(Qt::DotLine);
            painter->setPen(pen);
            painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
            painter->restore();
        }
    }

  private:
    const Window& window_;
    std::size_t list_;
};

// A list: a strip of group headings above a table without scroll bars of its own, and a
// scroll bar beside it that the dialog shows and positions.
struct ListWidgets {
    QWidget* frame = nullptr;
    QWidget* groupStrip = nullptr;
    std::vector<QLabel*> groupLabels;
    QTableWidget* table = nullptr;
    QScrollBar* scrollBar = nullptr;
    std::string shownFormat;
};

// A window or box shown, exposed or activated: the grab may move to it now.
class InputGrabOnShow final : public QObject {
  public:
    static InputGrabOnShow& instance() {
        static auto* const filter = new InputGrabOnShow;
        return *filter;
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::WindowActivate || type == QEvent::Show || type == QEvent::Expose) {
            refreshInputGrabs();
        }
        return false;
    }
};

class QtView;

// The views of windows whose definition asks them to hold the input.
std::vector<QtView*>& inputHolders() {
    static std::vector<QtView*> views;
    return views;
}

class QtView final : public WindowView, public QObject {
  public:
    explicit QtView(Window& window) : window_(window) {
        ensureQtApplication();
        Qt::WindowFlags flags = Qt::Window;
        if (!window.definition().systemMenu) {
            flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        }
        if (qtWindowsKeptAbove()) {
            flags |= Qt::WindowStaysOnTopHint;
        }
        top_ = new WindowWidget(window, currentOwner(), flags);
        top_->setWindowModality(Qt::ApplicationModal);
        top_->setAttribute(Qt::WA_DeleteOnClose, false);
        top_->setObjectName(fromCp1252(window.definition().name));
        owners().emplace_back(top_);
        build();
        windowChanged();
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            controlChanged(i);
        }
        qApp->installEventFilter(this);
        QObject::connect(qApp, &QApplication::focusChanged, this,
                         [this](QWidget*, QWidget* now) { focusMoved(now); });
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, this,
                         [this] { window_.userClose(CloseReason::SystemShutdown); });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, this,
                         [this] { window_.userClose(CloseReason::SystemShutdown); });
        top_->installEventFilter(&InputGrabOnShow::instance());
        if (window.definition().holdsInput) {
            inputHolders().push_back(this);
        }
        // A window opened above takes the input from the one beneath.
        refreshInputGrabs();
        if (window.definition().timerHundredths > 0) {
            timer_ = new QTimer(this);
            QObject::connect(timer_, &QTimer::timeout, this, [this] { window_.timerFired(); });
            timer_->start(window.definition().timerHundredths * 10);
        }
    }

    ~QtView() override {
        std::erase(inputHolders(), this);
        qApp->removeEventFilter(this);
        delete top_.data();
    }

    // True while this window, asking to hold the input, is up for its user to see.
    bool holdingUp() const { return top_ && top_->isVisible() && !window_.windowHidden(); }

    QWidget* top() const { return top_.data(); }
    QWidget* controlWidget(std::size_t index) const {
        if (lists_.count(index) != 0) {
            return lists_.at(index).table;
        }
        return index < widgets_.size() ? widgets_[index] : nullptr;
    }

    void show() override {
        started_ = true;
        if (!window_.windowHidden()) {
            reveal();
        }
    }

    void waitForEvent() override {
        // The dialog has handled every event queued so far: what shows now is what its user
        // first sees.
        saveSnapshotOnce();
        scheduleWaitHook();
        woken_ = false;
        loop_.exec();
        if (!woken_ && window_.isOpen() && !window_.hasEvents()) {
            // The loop ended without this window asking it to: the application is quitting
            // (QCoreApplication::exit ends every loop, and every later one at once).
            window_.userClose(CloseReason::SystemShutdown);
        }
    }

    void windowChanged() override {
        if (started_ && window_.windowHidden()) {
            top_->hide();
        } else if (started_ && !top_->isVisible()) {
            reveal();
        }
        top_->setWindowTitle(fromCp1252(window_.title()));
        if (const auto& font = window_.font()) {
            top_->setFont(toQFont(*font));
        }
        layout();
    }

    void controlChanged(std::size_t index) override {
        const auto& definition = window_.definition().controls[index];
        const auto& state = window_.state(index);
        QWidget* widget = widgets_[index];
        const QString text = fromCp1252(state.text);
        QWidget* shown = lists_.count(index) != 0 ? lists_.at(index).frame : widget;
        applyFont(index, shown);
        switch (definition.kind) {
            case ControlKind::Prompt:
                static_cast<QLabel*>(widget)->setText(text);
                break;
            case ControlKind::Text:
                static_cast<QLabel*>(widget)->setText(fromCp1252(withoutAccessMarks(state.text)));
                break;
            case ControlKind::Entry: {
                auto* line = static_cast<QLineEdit*>(widget);
                const QString value = fromCp1252(state.value);
                if (line->text() != value) {
                    line->setText(value);
                }
                break;
            }
            case ControlKind::Display:
                static_cast<QLabel*>(widget)->setText(fromCp1252(
                    definition.picture.empty()
                        ? state.value
                        : runtime::format(definition.picture, std::string_view(state.value))));
                break;
            case ControlKind::Button:
                static_cast<QPushButton*>(widget)->setText(text);
                static_cast<QPushButton*>(widget)->setDefault(state.defaultButton);
                break;
            case ControlKind::OptionGroup:
                static_cast<QGroupBox*>(widget)->setTitle(text);
                for (std::size_t i = 0; i < widgets_.size(); ++i) {
                    if (window_.definition().controls[i].kind == ControlKind::Radio &&
                        window_.definition().controls[i].group == definition.name) {
                        controlChanged(i);
                    }
                }
                break;
            case ControlKind::Radio: {
                auto* radio = static_cast<QRadioButton*>(widget);
                radio->setText(text);
                const auto group = window_.indexOf(definition.group);
                const bool chosen = window_.chosenRadio(group) == index;
                auto* buttons = radioGroups_.at(group);
                buttons->setExclusive(false);
                radio->setChecked(chosen);
                buttons->setExclusive(true);
                break;
            }
            case ControlKind::DropList:
                updateDropList(index);
                break;
            case ControlKind::List:
                updateList(index);
                break;
            case ControlKind::Image: {
                auto* label = static_cast<QLabel*>(widget);
                QPixmap pixmap = loadImage(state.value);
                if (!pixmap.isNull() && definition.rect.width > 0 && definition.rect.height > 0) {
                    pixmap =
                        pixmap.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
                }
                label->setPixmap(pixmap);
                break;
            }
            case ControlKind::Region:
                break;
            case ControlKind::Progress:
                static_cast<QProgressBar*>(widget)->setValue(std::atoi(state.value.c_str()));
                break;
        }
        bool enabled = state.enabled;
        bool hidden = state.hidden;
        if (definition.kind == ControlKind::Radio) {
            const auto& group = window_.state(window_.indexOf(definition.group));
            enabled = enabled && group.enabled;
            hidden = hidden || group.hidden;
        }
        shown->setEnabled(enabled);
        shown->setVisible(!hidden);
        if (definition.rect.width == 0 || definition.rect.height == 0) {
            place(index, dialogUnitScale(top_->font()));  // its natural size follows its text
        }
        updateAccessibleName(index);
        if (definition.kind == ControlKind::Prompt) {
            for (const auto& [labelled, label] : labelledBy_) {
                if (label == index) {
                    updateAccessibleName(labelled);
                }
            }
        }
    }

    void focusChanged(std::size_t index) override {
        QWidget* widget = controlWidget(index);
        if (widget == nullptr || !top_->isVisible()) {
            return;
        }
        applyingFocus_ = true;
        widget->setFocus(Qt::OtherFocusReason);
        applyingFocus_ = false;
    }

    int pageSize(std::size_t index) override {
        const auto found = lists_.find(index);
        if (found == lists_.end()) {
            return 1;
        }
        const auto& list = found->second;
        int height = list.table->height() - 2 * list.table->frameWidth();
        if (window_.state(index).columns.hasHeadings()) {
            height -= list.table->horizontalHeader()->sizeHint().height();
        }
        if (list.table->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
            list.table->horizontalHeader()->length() >
                list.table->width() - 2 * list.table->frameWidth()) {
            // Made narrower than its columns, the list scrolls sideways, below its rows.
            height -= list.table->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        }
        const int rowHeight = std::max(1, list.table->verticalHeader()->defaultSectionSize());
        return std::max(1, height / rowHeight);
    }

    int popupMenu(const std::vector<MenuItem>& items) override {
        QMenu menu(top_);
        menu.setObjectName(QStringLiteral("wardenContextMenu"));
        std::vector<QAction*> actions;
        for (const MenuItem& item : items) {
            if (item.separatorBefore) {
                menu.addSeparator();
            }
            QAction* action = menu.addAction(fromCp1252(item.text));
            action->setEnabled(item.enabled);
            actions.push_back(action);
        }
        QAction* chosen = menu.exec(QCursor::pos());
        const auto found = std::find(actions.begin(), actions.end(), chosen);
        return found == actions.end() ? 0 : static_cast<int>(found - actions.begin()) + 1;
    }

    void beep() override { QApplication::beep(); }

    void setWaitCursor(bool waiting) override {
        if (waiting && !waitCursor_) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else if (!waiting && waitCursor_) {
            QApplication::restoreOverrideCursor();
        }
        waitCursor_ = waiting;
    }

    void closing() override {
        // A window that closes without ever waiting for its user is saved as it was last shown.
        saveSnapshotOnce();
        setWaitCursor(false);
        if (timer_ != nullptr) {
            timer_->stop();
        }
        std::erase(inputHolders(), this);
        withdrawQtWindowOwner(top_);
        // Before the window goes: the grab moves to the window beneath while this one is still
        // viewable, or is let go when no window holds the input any more.
        refreshInputGrabs();
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            if (window_.definition().controls[i].masked) {
                static_cast<QLineEdit*>(widgets_[i])->clear();
            }
        }
        if (top_) {
            static_cast<WindowWidget*>(top_.data())->closingForGood = true;
            top_->close();
        }
        wake();
    }

    void eventQueued() override { wake(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !top_) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || (widget != top_ && !top_->isAncestorOf(widget))) {
            return false;
        }
        const auto key = keyFromQt(*static_cast<QKeyEvent*>(event));
        if (!key || !window_.wantsKey(*key)) {
            return false;
        }
        window_.userKey(*key);
        return true;
    }

  private:
    void wake() {
        woken_ = true;
        if (loop_.isRunning()) {
            loop_.quit();
        }
    }

    // Shows the window on top of the others, with the focus where the dialog put it.
    void reveal() {
        top_->show();
        if (frameMargins() != laidOutWithFrame_) {
            layout();  // the window system framed it otherwise than estimated
        }
        top_->raise();
        top_->activateWindow();
        if (const auto focus = window_.focusIndex()) {
            focusChanged(*focus);
        }
        refreshInputGrabs();
        QCoreApplication::processEvents();
    }

    // Runs the wait hook from the event loop, again and again while the window has no event.
    void scheduleWaitHook() {
        if (!waitHook()) {
            return;
        }
        QTimer::singleShot(0, top_, [this] {
            if (waitHook()) {
                waitHook()();
            }
            if (top_ && window_.isOpen() && !window_.hasEvents()) {
                scheduleWaitHook();
            }
        });
    }

    void build() {
        const auto& controls = window_.definition().controls;
        widgets_.resize(controls.size(), nullptr);
        for (std::size_t i = 0; i < controls.size(); ++i) {
            widgets_[i] = makeWidget(i);
            widgets_[i]->setProperty(kControlProperty, static_cast<qulonglong>(i));
            widgets_[i]->setObjectName(fromCp1252(controls[i].name));
        }
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i].kind == ControlKind::Prompt) {
                for (std::size_t j = i + 1; j < controls.size(); ++j) {
                    if (widgets_[j]->focusPolicy() != Qt::NoFocus) {
                        static_cast<QLabel*>(widgets_[i])->setBuddy(controlWidget(j));
                        labelledBy_[j] = i;
                        break;
                    }
                }
            }
            if (controls[i].kind == ControlKind::Region) {
                widgets_[i]->raise();
            }
        }
        QWidget* previous = nullptr;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            QWidget* widget = controlWidget(i);
            if (widget->focusPolicy() == Qt::NoFocus) {
                continue;
            }
            if (previous != nullptr) {
                QWidget::setTabOrder(previous, widget);
            }
            previous = widget;
        }
    }

    // What a screen reader says for a control: the prompt that labels it, else its own caption
    // (a list's message).
    void updateAccessibleName(std::size_t index) {
        const auto labelled = labelledBy_.find(index);
        const std::string& text =
            window_.state(labelled != labelledBy_.end() ? labelled->second : index).text;
        if (QWidget* widget = controlWidget(index)) {
            widget->setAccessibleName(fromCp1252(withoutAccessMarks(text)));
        }
    }

    // The headings of a list, each cut with "…" when it is wider than its column and shown
    // whole as its tooltip.
    void showHeadings(std::size_t index) {
        auto& list = lists_.at(index);
        const auto& columns = window_.state(index).columns.columns;
        QHeaderView* header = list.table->horizontalHeader();
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            QTableWidgetItem* item = list.table->horizontalHeaderItem(c);
            if (item == nullptr) {
                continue;
            }
            const QString heading = fromCp1252(columns[static_cast<std::size_t>(c)].heading);
            item->setText(header->fontMetrics().elidedText(heading, Qt::ElideRight,
                                                           headingRoom(*list.table, c)));
            item->setToolTip(heading);
        }
    }

    QWidget* makeWidget(std::size_t index) {
        const auto& definition = window_.definition().controls[index];
        switch (definition.kind) {
            case ControlKind::Prompt: {
                auto* label = new QLabel(top_);
                label->setTextFormat(Qt::PlainText);
                return label;
            }
            case ControlKind::Text:
            case ControlKind::Display: {
                auto* label = new QLabel(top_);
                label->setTextFormat(Qt::PlainText);
                if (definition.kind == ControlKind::Display) {
                    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
                }
                return label;
            }
            case ControlKind::Entry: {
                auto* line = new QLineEdit(top_);
                if (definition.masked) {
                    line->setEchoMode(QLineEdit::Password);
                }
                const int length = Window::entryMaxLength(definition);
                if (length > 0) {
                    // A masked entry takes one character more, so that it can refuse it aloud
                    // (a beep, and the entry as it was) instead of dropping it unseen.
                    line->setMaxLength(definition.masked ? length + 1 : length);
                }
                QObject::connect(
                    line, &QLineEdit::textEdited, this,
                    [this, index, line, length](const QString& text) {
                        const std::string typed = toCp1252(text);
                        if (length > 0 && typed.size() > static_cast<std::size_t>(length)) {
                            const QString kept = fromCp1252(window_.state(index).value);
                            const int added = static_cast<int>(text.size() - kept.size());
                            const int cursor = line->cursorPosition() - added;
                            line->setText(kept);
                            line->setCursorPosition(
                                std::clamp(cursor, 0, static_cast<int>(kept.size())));
                            window_.beep();
                            return;
                        }
                        window_.userEdited(index, typed);
                    });
                return line;
            }
            case ControlKind::Button: {
                auto* push = new QPushButton(top_);
                push->setAutoDefault(false);
                QObject::connect(push, &QPushButton::clicked, this,
                                 [this, index] { window_.userPress(index); });
                return push;
            }
            case ControlKind::OptionGroup: {
                auto* box = new QGroupBox(top_);
                auto* buttons = new QButtonGroup(box);
                buttons->setExclusive(true);
                radioGroups_[index] = buttons;
                return box;
            }
            case ControlKind::Radio: {
                auto* radio = new QRadioButton(top_);
                radioGroups_.at(window_.indexOf(definition.group))->addButton(radio);
                QObject::connect(radio, &QRadioButton::clicked, this,
                                 [this, index] { window_.userChooseRadio(index); });
                return radio;
            }
            case ControlKind::DropList: {
                auto* combo = new QComboBox(top_);
                QObject::connect(combo, &QComboBox::activated, this,
                                 [this, index](int row) { window_.userChooseRow(index, row + 1); });
                return combo;
            }
            case ControlKind::List:
                return makeList(index);
            case ControlKind::Image: {
                auto* label = new QLabel(top_);
                label->setAlignment(Qt::AlignCenter);
                return label;
            }
            case ControlKind::Region:
                return new RegionWidget(top_, [this, index] { window_.userPress(index); });
            case ControlKind::Progress: {
                auto* bar = new QProgressBar(top_);
                bar->setRange(0, 100);
                return bar;
            }
        }
        return new QWidget(top_);
    }

    QWidget* makeList(std::size_t index) {
        ListWidgets list;
        list.frame = new QWidget(top_);
        list.groupStrip = new QWidget(list.frame);
        list.table = new QTableWidget(list.frame);
        list.table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.table->verticalHeader()->hide();
        list.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list.table->setSelectionBehavior(QAbstractItemView::SelectRows);
        list.table->setSelectionMode(QAbstractItemView::SingleSelection);
        list.table->setShowGrid(false);
        list.table->setWordWrap(false);
        list.table->setItemDelegate(new ColumnDelegate(list.table, window_, index));
        list.table->horizontalHeader()->setHighlightSections(false);
        list.table->setToolTip(fromCp1252(window_.state(index).text));
        list.table->setProperty(kControlProperty, static_cast<qulonglong>(index));
        list.table->setObjectName(fromCp1252(window_.definition().controls[index].name));
        list.table->viewport()->installEventFilter(&listMouse_);
        listMouse_.view = this;
        QObject::connect(list.table->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                         [this, index] { layoutList(index); });
        list.scrollBar = new QScrollBar(Qt::Vertical, list.frame);
        list.scrollBar->setRange(0, 100);
        list.scrollBar->setPageStep(10);
        list.scrollBar->hide();
        QObject::connect(list.scrollBar, &QScrollBar::actionTriggered, this,
                         [this, index](int action) { scrollBarAction(index, action); });
        QObject::connect(list.scrollBar, &QScrollBar::sliderReleased, this, [this, index] {
            window_.userDragThumb(index, lists_.at(index).scrollBar->sliderPosition());
        });
        QWidget* frame = list.frame;
        lists_[index] = std::move(list);
        return frame;
    }

    void scrollBarAction(std::size_t index, int action) {
        auto* bar = lists_.at(index).scrollBar;
        const auto scroll = [&](ScrollKind kind) {
            bar->setSliderPosition(window_.state(index).thumb);
            window_.userScroll(index, kind);
        };
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                scroll(ScrollKind::LineUp);
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                scroll(ScrollKind::LineDown);
                break;
            case QAbstractSlider::SliderPageStepSub:
                scroll(ScrollKind::PageUp);
                break;
            case QAbstractSlider::SliderPageStepAdd:
                scroll(ScrollKind::PageDown);
                break;
            case QAbstractSlider::SliderToMinimum:
                scroll(ScrollKind::Top);
                break;
            case QAbstractSlider::SliderToMaximum:
                scroll(ScrollKind::Bottom);
                break;
            default:
                break;
        }
    }

    // Mouse presses on a list's rows: the list itself never moves its highlight.
    struct ListMouse final : QObject {
        QtView* view = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override {
            const auto type = event->type();
            if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
                type != QEvent::Wheel && type != QEvent::MouseButtonRelease &&
                type != QEvent::MouseMove) {
                return false;
            }
            auto* viewport = static_cast<QWidget*>(watched);
            auto* table = qobject_cast<QTableWidget*>(viewport->parentWidget());
            if (table == nullptr) {
                return false;
            }
            const auto index =
                static_cast<std::size_t>(table->property(kControlProperty).toULongLong());
            return view->listMouse(index, *table, *event);
        }
    } listMouse_;

    bool listMouse(std::size_t index, QTableWidget& table, QEvent& event) {
        if (event.type() == QEvent::Wheel) {
            // Only a vertical turn moves the list; a sideways one is swallowed.
            const int turn = static_cast<QWheelEvent&>(event).angleDelta().y();
            if (turn != 0) {
                window_.userScroll(index, turn > 0 ? ScrollKind::LineUp : ScrollKind::LineDown);
            }
            return true;
        }
        if (event.type() == QEvent::MouseButtonRelease || event.type() == QEvent::MouseMove) {
            return true;
        }
        const auto& mouse = static_cast<QMouseEvent&>(event);
        const QPoint at = mouse.position().toPoint();
        const int row = table.rowAt(at.y()) + 1;
        const int column = table.columnAt(at.x()) + 1;
        if (event.type() == QEvent::MouseButtonDblClick) {
            window_.userDoubleClickRow(index, row, column);
        } else {
            window_.userClickRow(index, row, column, mouse.button() == Qt::RightButton);
        }
        applyingFocus_ = true;
        table.setFocus(Qt::MouseFocusReason);
        applyingFocus_ = false;
        return true;
    }

    void updateDropList(std::size_t index) {
        auto* combo = static_cast<QComboBox*>(widgets_[index]);
        const auto& state = window_.state(index);
        QStringList items;
        for (const auto& row : state.rows) {
            const auto texts = rowTexts(state.columns, row);
            items << fromCp1252(texts.empty() ? std::string{} : texts.front());
        }
        QStringList current;
        for (int i = 0; i < combo->count(); ++i) {
            current << combo->itemText(i);
        }
        if (current != items) {
            combo->clear();
            combo->addItems(items);
        }
        combo->setCurrentIndex(state.highlighted - 1);
    }

    void updateList(std::size_t index) {
        auto& list = lists_.at(index);
        const auto& state = window_.state(index);
        const auto& format = state.columns;
        auto* table = list.table;
        const DialogUnitScale scale = dialogUnitScale(top_->font());
        const int columns = std::max<int>(1, static_cast<int>(format.columns.size()));
        if (list.shownFormat != state.format || table->columnCount() != columns) {
            list.shownFormat = state.format;
            table->setColumnCount(columns);
            QStringList headings;
            for (const auto& column : format.columns) {
                headings << fromCp1252(column.heading);
            }
            table->setHorizontalHeaderLabels(headings);
            for (int c = 0; c < static_cast<int>(format.columns.size()); ++c) {
                const auto& column = format.columns[static_cast<std::size_t>(c)];
                if (auto* item = table->horizontalHeaderItem(c)) {
                    item->setTextAlignment(qtAlignment(column.headingAlignment));
                }
                table->setColumnWidth(c, static_cast<int>(std::lround(
                                             shownColumnWidth(format, static_cast<std::size_t>(c)) *
                                             scale.horizontal)));
            }
            table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
            table->horizontalHeader()->setStretchLastSection(format.columns.empty());
            for (auto* label : list.groupLabels) {
                delete label;
            }
            list.groupLabels.clear();
            for (const auto& group : format.groups) {
                auto* label = new QLabel(fromCp1252(group.heading), list.groupStrip);
                label->setAlignment(qtAlignment(group.headingAlignment));
                label->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
                label->setTextFormat(Qt::PlainText);
                list.groupLabels.push_back(label);
            }
            layoutList(index);
        }
        showHeadings(index);
        table->horizontalHeader()->setVisible(format.hasHeadings());
        table->setRowCount(static_cast<int>(state.rows.size()));
        for (int r = 0; r < static_cast<int>(state.rows.size()); ++r) {
            const auto texts = rowTexts(format, state.rows[static_cast<std::size_t>(r)]);
            for (int c = 0; c < static_cast<int>(texts.size()); ++c) {
                auto* item = table->item(r, c);
                if (item == nullptr) {
                    item = new QTableWidgetItem;
                    table->setItem(r, c, item);
                }
                QString shown = fromCp1252(texts[static_cast<std::size_t>(c)]);
                if (c < static_cast<int>(format.columns.size())) {
                    const auto& column = format.columns[static_cast<std::size_t>(c)];
                    item->setTextAlignment(qtAlignment(column.alignment));
                }
                // Blanks that pad a field to its picture's width are not shown.
                while (shown.endsWith(QLatin1Char(' '))) {
                    shown.chop(1);
                }
                item->setText(shown);
            }
        }
        if (state.highlighted >= 1) {
            table->selectRow(state.highlighted - 1);
        } else {
            table->clearSelection();
        }
        const int rowHeight = QFontMetrics(table->font()).height() + 4;
        table->verticalHeader()->setMinimumSectionSize(rowHeight);
        table->verticalHeader()->setDefaultSectionSize(rowHeight);
        list.scrollBar->setVisible(state.scrollBarShown);
        list.scrollBar->setSliderPosition(state.thumb);
        layoutList(index);
        table->viewport()->update();  // the current cell may have moved
    }

    void layoutList(std::size_t index) {
        auto& list = lists_.at(index);
        const auto& format = window_.state(index).columns;
        const QSize size = list.frame->size();
        const int barWidth =
            list.scrollBar->isVisibleTo(list.frame) ? list.scrollBar->sizeHint().width() : 0;
        int stripHeight = 0;
        if (format.hasGroupHeadings() && list.groupLabels.size() == format.groups.size()) {
            stripHeight = list.table->horizontalHeader()->sizeHint().height();
            // The group headings follow the columns when the list scrolls sideways.
            int x = list.table->frameWidth() - list.table->horizontalScrollBar()->value();
            std::size_t column = 0;
            for (std::size_t g = 0; g < format.groups.size(); ++g) {
                const auto& group = format.groups[g];
                while (column < group.firstColumn) {
                    x += list.table->columnWidth(static_cast<int>(column++));
                }
                int width = 0;
                for (std::size_t c = 0; c < group.columnCount; ++c) {
                    width += list.table->columnWidth(static_cast<int>(column++));
                }
                list.groupLabels[g]->setGeometry(x, 0, width, stripHeight);
                x += width;
            }
        }
        list.groupStrip->setVisible(stripHeight > 0);
        list.groupStrip->setGeometry(0, 0, size.width() - barWidth, stripHeight);
        list.table->setGeometry(0, stripHeight, size.width() - barWidth,
                                size.height() - stripHeight);
        list.scrollBar->setGeometry(size.width() - barWidth, stripHeight, barWidth,
                                    size.height() - stripHeight);
    }

    void applyFont(std::size_t index, QWidget* widget) {
        const auto& font = window_.state(index).font;
        if (!font) {
            return;
        }
        widget->setFont(toQFont(*font));
        QPalette palette = widget->palette();
        const QColor colour = toQColor(font->colour);
        // A disabled control keeps the style's colour of disabled text, so that it looks disabled.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            for (const QPalette::ColorRole role :
                 {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
                palette.setColor(group, role, colour);
            }
        }
        widget->setPalette(palette);
        if (lists_.count(index) != 0) {
            for (auto* label : lists_.at(index).groupLabels) {
                label->setFont(toQFont(*font));
            }
        }
    }

    // Puts control `index` in its place; a width or height of 0 takes the widget's natural one.
    void place(std::size_t index, const DialogUnitScale& scale) {
        const auto px = [&](int units, double unit) {
            return static_cast<int>(std::lround(units * unit));
        };
        const auto& control = window_.definition().controls[index];
        const auto& rect = control.rect;
        QWidget* widget = widgets_[index];
        const QSize natural = widget->sizeHint();
        int width = rect.width > 0 ? px(rect.width, scale.horizontal) : natural.width();
        // A drop-down list's height is that of its list when dropped; closed it keeps the
        // height of one line.
        const bool oneLine = control.kind == ControlKind::DropList;
        int height =
            rect.height > 0 && !oneLine ? px(rect.height, scale.vertical) : natural.height();
        int x = px(rect.x, scale.horizontal);
        int y = px(rect.y, scale.vertical);
        // In a window made smaller than defined, the list gives up the room and what lies to
        // its right or below it moves along.
        if (shrunkList_) {
            const auto& list = window_.definition().controls[*shrunkList_].rect;
            if (index == *shrunkList_) {
                width -= shrink_.width();
                height -= shrink_.height();
            } else {
                if (rect.x >= list.x + list.width) {
                    x -= shrink_.width();
                }
                if (rect.y >= list.y + list.height) {
                    y -= shrink_.height();
                }
            }
        }
        // A control the definition puts at (or, rounded, beyond) the window's right or bottom
        // edge, as the logos are, is moved in to leave a margin there, so that it shows whole.
        const int right = top_->width() - px(kEdgeMargin, scale.horizontal);
        const int bottom = top_->height() - px(kEdgeMargin, scale.vertical);
        if (x + width > right) {
            x = std::max(0, right - width);
        }
        if (y + height > bottom) {
            y = std::max(0, bottom - height);
        }
        widget->setGeometry(x, y, width, height);
    }

    // The room the window system's frame takes round the window: as it is once the window is
    // shown and framed, before that a title bar's height.
    QMargins frameMargins() const {
        if (QWindow* handle = top_->windowHandle(); handle != nullptr && top_->isVisible()) {
            const QMargins margins = handle->frameMargins();
            if (!margins.isNull()) {
                return margins;
            }
        }
        return QMargins(0, top_->style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
    }

    // The list that gives up room when the window is larger than the screen's available area:
    // the largest list of the window (none without one).
    std::optional<std::size_t> shrinkingList() const {
        std::optional<std::size_t> found;
        int largest = 0;
        for (const auto& [index, list] : lists_) {
            const auto& rect = window_.definition().controls[index].rect;
            if (rect.width * rect.height > largest) {
                largest = rect.width * rect.height;
                found = index;
            }
        }
        return found;
    }

    void layout() {
        const DialogUnitScale scale = dialogUnitScale(top_->font());
        const auto px = [&](int units, double unit) {
            return static_cast<int>(std::lround(units * unit));
        };
        const auto& definition = window_.definition();
        QScreen* screen =
            top_->screen() != nullptr ? top_->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const QMargins frame = frameMargins();
        laidOutWithFrame_ = frame;
        const QSize wanted(px(definition.rect.width, scale.horizontal),
                           px(definition.rect.height, scale.vertical));
        // Larger than the screen's available area (a large scale factor on a small screen):
        // the list gives up the room, down to a quarter of its size, and scrolls.
        shrink_ = QSize();
        shrunkList_ = shrinkingList();
        if (shrunkList_) {
            const auto& list = definition.controls[*shrunkList_].rect;
            const int roomWidth = area.width() - frame.left() - frame.right();
            const int roomHeight = area.height() - frame.top() - frame.bottom();
            shrink_ = QSize(
                std::clamp(wanted.width() - roomWidth, 0, px(list.width, scale.horizontal) * 3 / 4),
                std::clamp(wanted.height() - roomHeight, 0,
                           px(list.height, scale.vertical) * 3 / 4));
        }
        top_->setFixedSize(wanted - shrink_);
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            place(i, scale);
            if (lists_.count(i) != 0) {
                const auto& format = window_.state(i).columns;
                auto* table = lists_.at(i).table;
                // Only a list made narrower than defined (a window larger than the screen)
                // scrolls sideways; the dialog scrolls the rows itself.
                table->setHorizontalScrollBarPolicy(shrunkList_ == i && shrink_.width() > 0
                                                        ? Qt::ScrollBarAsNeeded
                                                        : Qt::ScrollBarAlwaysOff);
                for (int c = 0; c < static_cast<int>(format.columns.size()); ++c) {
                    table->setColumnWidth(c,
                                          px(shownColumnWidth(format, static_cast<std::size_t>(c)),
                                             scale.horizontal));
                }
                showHeadings(i);
                layoutList(i);
            }
        }
        // The place of the frame, kept within the available area so that the title bar and
        // the buttons stay in reach (its top-left corner first, for a window still too large).
        const QSize framed = top_->size().grownBy(frame);
        QPoint place;
        if (definition.placement == WindowPlacement::Centred) {
            place = area.center() - QPoint(framed.width() / 2, framed.height() / 2);
        } else {
            const auto position = window_.position();
            place = area.topLeft() +
                    QPoint(px(position.x, scale.horizontal), px(position.y, scale.vertical));
        }
        place.setX(std::max(std::min(place.x(), area.right() + 1 - framed.width()), area.left()));
        place.setY(std::max(std::min(place.y(), area.bottom() + 1 - framed.height()), area.top()));
        top_->move(place);
    }

    void focusMoved(QWidget* now) {
        if (applyingFocus_ || now == nullptr || !top_ || !top_->isAncestorOf(now)) {
            return;
        }
        for (QWidget* widget = now; widget != nullptr && widget != top_;
             widget = widget->parentWidget()) {
            const QVariant control = widget->property(kControlProperty);
            if (control.isValid()) {
                window_.userFocus(static_cast<std::size_t>(control.toULongLong()));
                return;
            }
        }
    }

    // With WARDEN_SNAPSHOT_DIR set, saves the window's picture there, once in its life, when it
    // is visible.
    void saveSnapshotOnce() {
        if (snapshotSaved_ || !top_ || !top_->isVisible()) {
            return;
        }
        snapshotSaved_ = true;
        const char* directory = std::getenv(kSnapshotDirectoryVariable);
        if (directory == nullptr || *directory == '\0') {
            return;
        }
        QString base;
        for (const QChar c : fromCp1252(window_.definition().name)) {
            base += (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'))
                        ? c
                        : QLatin1Char('_');
        }
        if (base.isEmpty()) {
            base = QStringLiteral("window");
        }
        const QDir dir(QString::fromLocal8Bit(directory));
        // A directory that is not there yet is made (with its parents).
        if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) {
            saySnapshotLost(directory, "the directory does not exist and cannot be made");
            return;
        }
        QString path = dir.filePath(base + QStringLiteral(".png"));
        for (int n = 2; QFileInfo::exists(path); ++n) {
            path = dir.filePath(base + QStringLiteral("-%1.png").arg(n));
        }
        if (!top_->grab().save(path, "PNG")) {
            saySnapshotLost(directory, "the picture cannot be written there");
        }
    }

    // Says on standard error, once in the program's life, why no picture is saved.
    static void saySnapshotLost(const char* directory, const char* why) {
        static bool said = false;
        if (!said) {
            said = true;
            std::fprintf(stderr, "warden: no snapshot of the windows can be saved in %s (%s): %s\n",
                         directory, kSnapshotDirectoryVariable, why);
        }
    }

    // The margin, in dialog units, a control keeps from the window's right and bottom edges.
    static constexpr int kEdgeMargin = 3;

    Window& window_;
    QPointer<QWidget> top_;
    std::vector<QWidget*> widgets_;
    std::optional<std::size_t> shrunkList_;  // the list that gives up room, when there is one
    QSize shrink_;                           // the room it gives up
    QMargins laidOutWithFrame_;              // the frame the last layout made room for
    std::map<std::size_t, ListWidgets> lists_;
    std::map<std::size_t, QButtonGroup*> radioGroups_;
    std::map<std::size_t, std::size_t> labelledBy_;  // control -> the prompt that labels it
    QTimer* timer_ = nullptr;
    QEventLoop loop_;
    bool woken_ = false;
    bool applyingFocus_ = false;
    bool waitCursor_ = false;
    bool started_ = false;
    bool snapshotSaved_ = false;
};

// The keyboard and mouse grab of the display (see QtInputGrabHandover in window_qt.h).
// Invariants: the grab is only ever let go when no window that holds the input is up; it moves
// from one window to another by the new one taking it (X11 hands a grab of one client from
// window to window at once), never by the old one letting it go first.
class InputGrab final : public QObject {
  public:
    static InputGrab& instance() {
        static auto* const grab = new InputGrab;
        return *grab;
    }

    void refresh() {
        wanted_ = wantedHolder();
        if (wanted_ == nullptr) {
            letGo();
            return;
        }
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            return;  // no grabs on this platform: the wish is all there is
        }
        if (take(*wanted_)) {
            granted_ = wanted_;
            timer_.start(kLookAgain);
        } else {
            // Not viewable yet (or another client holds the input): asked again soon; the
            // window that held the grab keeps it meanwhile.
            timer_.start(kAskAgain);
        }
    }

    QWidget* holder() const { return wanted_.data(); }

  private:
    // How soon a refused grab is asked for again, and how often the grab held is asked for
    // again (a grab the program holds already is granted at once).
    static constexpr int kAskAgain = 20;
    static constexpr int kLookAgain = 1000;

    InputGrab() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
    }

    // The program's topmost window or box while a window that holds the input is up.
    static QWidget* wantedHolder() {
        const bool holding = std::any_of(inputHolders().begin(), inputHolders().end(),
                                         [](const QtView* view) { return view->holdingUp(); });
        return holding ? currentOwner() : nullptr;
    }

    static bool take(QWidget& widget) {
        QWindow* handle = widget.windowHandle();
        if (handle == nullptr || !widget.isVisible()) {
            return false;
        }
        const bool keyboard = handle->setKeyboardGrabEnabled(true);
        const bool mouse = handle->setMouseGrabEnabled(true);
        // The keys the grab brings are handed to the window Qt takes for the active one: the
        // holder is made the active window (without a window manager nobody else does).
        if (keyboard && QGuiApplication::focusWindow() != handle) {
            handle->requestActivate();
        }
        return keyboard && mouse;
    }

    void letGo() {
        timer_.stop();
        if (granted_ && granted_->windowHandle() != nullptr) {
            granted_->windowHandle()->setKeyboardGrabEnabled(false);
            granted_->windowHandle()->setMouseGrabEnabled(false);
        }
        granted_ = nullptr;
    }

    QPointer<QWidget> wanted_;   // the widget that should hold the grab
    QPointer<QWidget> granted_;  // the widget the platform last granted it to
    QTimer timer_;
};

void refreshInputGrabs() {
    InputGrab::instance().refresh();
}

}  // namespace

std::unique_ptr<WindowView> makeQtWindowView(Window& window) {
    // The view's event loop needs the application before it is made.
    ensureQtApplication();
    return std::make_unique<QtView>(window);
}

int headingRoom(const QTableWidget& table, int column) {
    const QHeaderView* header = table.horizontalHeader();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.rect = QRect(0, 0, table.columnWidth(column), header->sizeHint().height());
    return header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
}

DialogUnitScale dialogUnitScale(const QFont& font) {
    // As the dialog units of the platform the window definitions were drawn for: the average
    // advance of the 52 letters, not the font's own average-width field, which counts digits,
    // blanks and punctuation too.
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetricsF metrics(font);
    const double averageLetter = metrics.horizontalAdvance(kLetters) / 52.0;
    return DialogUnitScale{averageLetter / 4.0, metrics.height() / 8.0};
}

QWidget* qtWindowWidget(const Window& window) {
    const auto* view = dynamic_cast<const QtView*>(window.view());
    return view != nullptr ? view->top() : nullptr;
}

QWidget* qtControlWidget(const Window& window, std::string_view control) {
    const auto* view = dynamic_cast<const QtView*>(window.view());
    return view != nullptr ? view->controlWidget(window.indexOf(control)) : nullptr;
}

void pushQtWindowOwner(QWidget* owner) {
    owners().emplace_back(owner);
}

void withdrawQtWindowOwner(QWidget* owner) {
    auto& stack = owners();
    std::erase_if(stack, [owner](const QPointer<QWidget>& entry) {
        return entry.isNull() || entry.data() == owner;
    });
}

void setQtWaitHook(std::function<void()> hook) {
    waitHook() = std::move(hook);
}

QWidget* currentQtWindowOwner() {
    return currentOwner();
}

void raiseQtWindows() {
    for (const QPointer<QWidget>& owner : owners()) {
        if (owner && owner->isVisible()) {
            owner->raise();
        }
    }
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
        modal->raise();
    }
}

QtWindowsKeptAbove::QtWindowsKeptAbove() {
    ++coversUp();
}

QtWindowsKeptAbove::~QtWindowsKeptAbove() {
    --coversUp();
}

bool qtWindowsKeptAbove() {
    return coversUp() > 0;
}

QtInputGrabHandover::QtInputGrabHandover(QWidget& box) : box_(&box) {
    pushQtWindowOwner(box_);
    box.installEventFilter(&InputGrabOnShow::instance());
    refreshInputGrabs();
}

QtInputGrabHandover::~QtInputGrabHandover() {
    end();
}

void QtInputGrabHandover::end() {
    if (box_ == nullptr) {
        return;
    }
    box_->removeEventFilter(&InputGrabOnShow::instance());
    withdrawQtWindowOwner(box_);
    box_ = nullptr;
    refreshInputGrabs();
}

QWidget* qtInputHolder() {
    return InputGrab::instance().holder();
}

bool qtWindowHoldsInput(const Window& window) {
    const QWidget* top = qtWindowWidget(window);
    return top != nullptr && qtInputHolder() == top;
}

}  // namespace warden::runtime
