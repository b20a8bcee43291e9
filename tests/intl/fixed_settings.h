// Regional settings held in memory for the tests of the picture builders: the listed entries of
// section "Intl", every other entry missing.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "intl/regional_pictures.h"

namespace warden::lingo::test {

using Entries = std::map<std::string, std::string, std::less<>>;

inline IntlReader fixedSettings(Entries entries) {
    return [entries = std::move(entries)](std::string_view entry, std::string_view defaultValue) {
        const auto found = entries.find(entry);
        return found == entries.end() ? std::string(defaultValue) : found->second;
    };
}

}  // namespace warden::lingo::test
