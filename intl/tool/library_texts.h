// The texts the libraries themselves look up, as lingo-irf knows them: every section of
// libwarden's windows and messages and of liblingo's own settings with the keys looked up in it,
// and for each window the captions that carry an access letter (its visible prompts, buttons,
// radios and group boxes, and the user browse's context menu), with the section, key, item and
// default text each comes from. docs/windows.md describes the same windows for people.
//
// Invariant: this is what the libraries look up, no more and no less. tests/languages holds the
// sections and keys to the log of looked-up texts that the libraries' own tests write and to the
// shipped English file; the captions follow docs/windows.md, and the window test of
// tests/dialogs/text_fit_test.cpp finds the same clashes in the windows themselves.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace warden::lingo::tool {

// A caption with an access letter: `item` 0 takes the whole text, n the n-th item of a list
// separated by commas; `defaultText` is what the window shows when the language lacks the key.
struct WindowCaption {
    std::string_view control;
    std::string_view section;
    std::string_view key;
    int32_t item;
    std::string_view defaultText;
};

// The captions shown together, in one window (or the one context menu): no two of them may
// share an access letter.
struct CaptionGroup {
    std::string_view window;
    std::vector<WindowCaption> captions;
};

// A section the libraries look up, without its language code. `hostKeys`: the section is the
// library's but its keys are the host's (section "Warn" of GETWRNTEXT), so any key belongs.
struct LibrarySection {
    std::string_view name;
    std::vector<std::string_view> keys;
    bool hostKeys = false;
};

const std::vector<CaptionGroup>& libraryCaptionGroups();
const std::vector<LibrarySection>& librarySections();

// The library's section of this name, compared without regard to letter case; nullptr for a
// section the libraries do not look up.
const LibrarySection* librarySection(std::string_view name);

}  // namespace warden::lingo::tool
