// Tests of fonts at the widget boundary and of the font dialog in its backends.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>
#include <string>

#include "runtime/windows/font_dialog.h"
#include "runtime/windows/qt/qt_support.h"
#include "runtime/windows/ui_script.h"
#include "tests/runtime/windows/qt_test_support.h"
#include "tests/support/temp_dir.h"

namespace warden::runtime {
namespace {

using test::ModalAnswerer;
using test::ScopedEnv;

// The font offered in each dialog test. The expected record text spells out its values, so
// changing them here means changing them there.
const FontSpec kArial{"Arial", 10, 0, 0};

TEST(Cp1252, ConvertsBothWays) {
    // Bytes 0x80 to 0x9F are where code page 1252 parts from Latin-1: 0x80 is the euro sign, 0x8A
    // is Š and 0x9F is Ÿ. 0xE9 and 0xFF are the same in both.
    const std::pair<std::string, const char*> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\x80 \x8A\x9F \xE9\xFF", "€ ŠŸ éÿ"},
    };
    for (const auto& [bytes, utf8] : cases) {
        EXPECT_EQ(fromCp1252(bytes), QString::fromUtf8(utf8));
        EXPECT_EQ(toCp1252(fromCp1252(bytes)), bytes);
    }
    // The explicit length keeps the NUL and the b after it. Built from the literal alone, the
    // string would end after the a and the test would prove nothing.
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(fromCp1252(withNul).size(), 3);
    EXPECT_EQ(toCp1252(fromCp1252(withNul)), withNul);
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // The emoji takes two UTF-16 units in a QString yet must give one question mark, not two. The
    // é and the euro sign have places in the code page and survive as 0xE9 and 0x80.
    EXPECT_EQ(toCp1252(QString::fromUtf8("Жé😀€")), "?\xE9?\x80");
}

TEST(QtColours, AreRedInTheLowByte) {
    EXPECT_EQ(toQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(toQColor(0x00FF0000), QColor(0, 0, 255));
    // Red 0x12 goes in the low byte, green 0x34 in the middle and blue 0x56 on top, which gives
    // 0x563412.
    EXPECT_EQ(fromQColor(QColor(0x12, 0x34, 0x56)), 0x563412);
}

class QtFontRoundTrip : public ::testing::TestWithParam<FontSpec> {};

TEST_P(QtFontRoundTrip, KeepsNameSizeColourAndStyle) {
    const FontSpec& font = GetParam();
    const QFont qt = toQFont(font);
    EXPECT_EQ(qt.family(), fromCp1252(font.name));
    EXPECT_EQ(qt.pointSize(), font.size);
    // A QFont holds no colour, so the colour travels beside it and is handed back for the
    // comparison of the whole FontSpec.
    EXPECT_EQ(fromQFont(qt, toQColor(font.colour)), font);
}

// Between them the cases join a weight with style flags, which share one number, and take a name
// with a byte outside ASCII through the conversion.
INSTANTIATE_TEST_SUITE_P(
    Fonts, QtFontRoundTrip,
    ::testing::Values(FontSpec{"Arial", 10, 0, font_style::Regular},
                      FontSpec{"Times New Roman", 14, 0x0000FF, font_style::Bold},
                      FontSpec{"Courier", 8, 0xFFFFFF,
                               font_style::Light | font_style::Italic | font_style::Underline},
                      FontSpec{"Caf\xE9", 22, 0x123456,
                               font_style::Black | font_style::Strikeout}));

TEST(QtFonts, StyleZeroIsRegular) {
    EXPECT_EQ(toQFont(kArial).weight(), QFont::Normal);
    EXPECT_FALSE(toQFont(kArial).italic());
}

// --- scripted ---

struct ScriptedFontCase {
    const char* step;
    std::optional<FontSpec> result;
};

class ScriptedFontDialog : public ::testing::TestWithParam<ScriptedFontCase> {};

TEST_P(ScriptedFontDialog, AnswersAsScripted) {
    const ScopedUiScript script(GetParam().step);
    EXPECT_EQ(chooseFont(kArial), GetParam().result);
    ASSERT_EQ(uiRecord().size(), 1U);
    // The record holds the font offered, not the one answered, so the same text is expected for
    // each step, a cancel included.
    EXPECT_EQ(uiRecord()[0].describe(),
              R"(font title="Choose Font" name="Arial" size="10" colour="0x000000" )"
              R"(style="0x000000")");
}

// A bare "font" confirms the offered font. Otherwise the step gives name, size, colour and style,
// with quotes around a name that has blanks and numbers in decimal or hex: 700 is bold, 0x1000
// italic.
INSTANTIATE_TEST_SUITE_P(
    Steps, ScriptedFontDialog,
    ::testing::Values(ScriptedFontCase{"font", kArial}, ScriptedFontCase{"font cancel", {}},
                      ScriptedFontCase{"font \"Times New Roman\" 12 0x0000FF 0x1000",
                                       FontSpec{"Times New Roman", 12, 0xFF, font_style::Italic}},
                      ScriptedFontCase{"font Courier 9 255 700",
                                       FontSpec{"Courier", 9, 255, font_style::Bold}}));

class ScriptedFontDialogFailure : public ::testing::TestWithParam<const char*> {};

TEST_P(ScriptedFontDialogFailure, FailsLoudly) {
    const ScopedUiScript script(GetParam());
    EXPECT_THROW(chooseFont(kArial), UiScriptError);
}

// In order: no step left, a step of another kind, a missing value, size zero, a word for a number,
// a colour above 0xFFFFFF, a negative colour, a style that is not accepted and a value too many.
INSTANTIATE_TEST_SUITE_P(Steps, ScriptedFontDialogFailure,
                         ::testing::Values("", "answer OK", "font Arial 12", "font Arial 0 0 0",
                                           "font Arial twelve 0 0", "font Arial 12 0x1000000 0",
                                           "font Arial 12 -1 0", "font Arial 12 0 0x8000",
                                           "font Arial 12 0 0 extra"));

// --- Qt ---

class QtFontDialog : public ::testing::Test {
  protected:
    // A member of the fixture, so it is in place before the test body runs.
    ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
};

QDialogButtonBox& buttonsOf(QWidget& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    // Throws because gtest's ASSERT macros return without a value and so do not compile in a
    // function that returns a reference.
    if (buttons == nullptr) {
        throw std::runtime_error("the font dialog has no buttons");
    }
    return *buttons;
}

TEST_F(QtFontDialog, ConfirmsTheChosenFontAndColour) {
    QFont chosen = toQFont(FontSpec{"Courier", 14, 0, font_style::Bold | font_style::Italic});
    ModalAnswerer answerer({
        [&](QWidget& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose Font"));
            auto* chooser = dialog.findChild<QFontDialog*>(QStringLiteral("fontChooser"));
            ASSERT_NE(chooser, nullptr);
            EXPECT_EQ(chooser->currentFont().pointSize(), 10);
            chooser->setCurrentFont(chosen);
            // The system may substitute another font for Courier. Since chosen is captured by
            // reference, the comparison after chooseFont uses the font that was really set.
            chosen = chooser->currentFont();  // as the chooser resolved it on this system
            test::clickLater(dialog.findChild<QPushButton*>(QStringLiteral("colourButton")));
        },
        [](QWidget& colours) {
            auto* colourDialog = qobject_cast<QColorDialog*>(&colours);
            ASSERT_NE(colourDialog, nullptr);
            EXPECT_EQ(colourDialog->currentColor(), QColor(0, 0, 0));
            colourDialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
            // The QPointer turns null if the font dialog is destroyed, where a plain pointer would
            // dangle in the callbacks that run after this action has returned.
            QPointer<QWidget> fontDialog = colourDialog->parentWidget();
            // Queued, so the colour dialog closes from the event loop after this action has
            // returned, not underneath it.
            QMetaObject::invokeMethod(colourDialog, "accept", Qt::QueuedConnection);
            // Once the colour dialog is gone, the font dialog is the active one again.
            test::runWhen(
                [fontDialog] { return QApplication::activeModalWidget() == fontDialog.data(); },
                [fontDialog] {
                    test::clickLater(buttonsOf(*fontDialog).button(QDialogButtonBox::Ok));
                });
        },
    });
    // The first action runs on the font dialog, the second on the colour dialog it opens.
    const std::optional<FontSpec> result = chooseFont(kArial);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(answerer.done());
    // The expected value is built from the resolved font and the colour set in the second dialog,
    // so both dialogs must have reached the result.
    EXPECT_EQ(*result, fromQFont(chosen, QColor(0x12, 0x34, 0x56)));
    EXPECT_EQ(result->colour, 0x563412);
    EXPECT_EQ(result->size, 14);
}

TEST_F(QtFontDialog, CancelChangesNothing) {
    ModalAnswerer answerer({[](QWidget& dialog) {
        test::clickLater(buttonsOf(dialog).button(QDialogButtonBox::Cancel));
    }});
    // A cancel gives no font at all, not the offered one, so a caller can tell it from a
    // confirmation without changes.
    EXPECT_EQ(chooseFont(kArial, "Police"), std::nullopt);
    EXPECT_TRUE(answerer.done());
}

// --- no display, no script ---

TEST(FontDialogWithoutDisplay, SaysSoAndCancels) {
    const ScopedEnv qpa("QT_QPA_PLATFORM", "");
    const ScopedEnv display("DISPLAY", "");
    const ScopedEnv wayland("WAYLAND_DISPLAY", "");
    ::testing::internal::CaptureStderr();
    // With nobody to ask, the call returns as after a cancel, and the reason goes to standard
    // error under the dialog's title.
    EXPECT_EQ(chooseFont(kArial), std::nullopt);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Choose Font: no display"),
              std::string::npos);
}

}  // namespace
}  // namespace warden::runtime
