// Windows as data: key names, definition checks and captions.
#include "runtime/windows/window_definition.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace warden::runtime {
namespace {

struct KeyCase {
    const char* name;
    Key key;
};

class KeyNames : public ::testing::TestWithParam<KeyCase> {};

// Tests both directions on one table row, so a key whose name parses but is written back
// differently fails too.
TEST_P(KeyNames, ReadAndWriteTheSameKey) {
    const auto& [name, key] = GetParam();
    EXPECT_EQ(parseKey(name), key);
    EXPECT_EQ(keyName(key), name);
}

// The names use the exact spelling that keyName must return. Space carries the character ' ' while
// Home carries '\0', and "+" shows that the sign joining "Ctrl+F8" can also be a key by itself.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyNames,
    ::testing::Values(KeyCase{"Enter", plainKey(KeyCode::Enter)},
                      KeyCase{"Ctrl+Enter", ctrlKey(KeyCode::Enter)},
                      KeyCase{"Ctrl+F8", ctrlKey(KeyCode::F8)},
                      KeyCase{"Space", Key{KeyCode::Space, kNoModifier, ' '}},
                      KeyCase{"Insert", plainKey(KeyCode::Insert)},
                      KeyCase{"DoubleClick", plainKey(KeyCode::DoubleClick)},
                      KeyCase{"Ctrl+Shift+Home", Key{KeyCode::Home, kCtrl | kShift, '\0'}},
                      KeyCase{"s", Key{KeyCode::Character, kNoModifier, 's'}},
                      KeyCase{"+", Key{KeyCode::Character, kNoModifier, '+'}}));

TEST(KeyNames, KeyNamesIgnoreLetterCaseAndUnknownNamesThrow) {
    EXPECT_EQ(parseKey("ctrl+f8"), ctrlKey(KeyCode::F8));
    EXPECT_THROW(parseKey("Hyper"), std::invalid_argument);
    EXPECT_THROW(parseKey(""), std::invalid_argument);
}

// A table that passes check(). The refusal tests each copy it and break one rule, so the radio
// here stands after the group it names.
WindowDefinition sample() {
    WindowDefinition window;
    window.name = "SAMPLE$WINDOW";
    window.title = "Sample";
    window.rect = {0, 0, 100, 60};
    window.controls = {optionGroup("?Level", "Le&vel", {5, 5, 60, 40}),
                       radio("?Supervisor", "Supervisor", "?Level", "Supervisor", {8, 14, 50, 10}),
                       defaultButton("?Ok", "&OK", {70, 40, 25, 14})};
    return window;
}

TEST(WindowDefinition, FindsControlsByName) {
    const auto window = sample();
    EXPECT_NO_THROW(window.check());
    // Indexes count from 0 in table order, so the third control has index 2.
    EXPECT_EQ(window.indexOf("?Ok"), 2U);
    EXPECT_TRUE(window.control("?Ok").defaultButton);
    EXPECT_THROW(window.control("?Missing"), std::invalid_argument);
}

TEST(WindowDefinition, CheckRefusesUnsoundTables) {
    auto repeated = sample();
    // The sample already has a "?Ok", so this second one breaks the rule that names are unique.
    repeated.controls.push_back(button("?Ok", "Again", {}));
    EXPECT_THROW(repeated.check(), std::invalid_argument);

    auto unnamed = sample();
    unnamed.controls.push_back(textString("", "text", {}));
    EXPECT_THROW(unnamed.check(), std::invalid_argument);

    auto orphan = sample();
    // No control in the table has the group name this radio gives.
    orphan.controls.push_back(radio("?Other", "Other", "?Nowhere", "Other", {}));
    EXPECT_THROW(orphan.check(), std::invalid_argument);

    // The controls are those of the sample with the radio moved to the front: a group must come
    // before the radios that name it.
    auto groupAfter = sample();
    std::swap(groupAfter.controls[0], groupAfter.controls[1]);
    EXPECT_THROW(groupAfter.check(), std::invalid_argument);
}

// A single & goes and its letter stays, && gives one literal &, and an & with nothing after it is
// dropped.
TEST(WindowDefinition, CaptionsLoseTheirAccessMarks) {
    EXPECT_EQ(withoutAccessMarks("&OK"), "OK");
    EXPECT_EQ(withoutAccessMarks("Le&vel"), "Level");
    EXPECT_EQ(withoutAccessMarks("Salt && Pepper"), "Salt & Pepper");
    EXPECT_EQ(withoutAccessMarks("trailing&"), "trailing");
}

}  // namespace
}  // namespace warden::runtime
