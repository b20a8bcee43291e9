// Fuzzes the INI reader and writer: an arbitrary file, read by section and entry, then one entry
// written. Reading must never fail; after a write that is accepted, the entry reads back exactly
// as written, its section lists it once, and an entry of another name reads as before.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/scratch_directory.h"
#include "runtime/settings/profile.h"
#include "runtime/text/text.h"

namespace {

namespace profile = warden::runtime::profile;

// The default of every read, so that a missing entry differs from an empty one.
const std::string kAbsent(
    "\x01\x02"
    "absent",
    8);

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: \"%s\"\n", what, detail.c_str());
    std::abort();
}

std::string trimmedName(std::string_view name) {
    const auto begin = name.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    return std::string(name.substr(begin, name.find_last_not_of(" \t") - begin + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(24);
    const std::string entry = input.ConsumeRandomLengthString(24);
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::string otherSection =
        input.ConsumeBool() ? section : input.ConsumeRandomLengthString(24);
    const std::string otherEntry = input.ConsumeRandomLengthString(24);
    const std::string contents = input.ConsumeRemainingBytesAsString();

    const std::string file = (warden::fuzz::scratchDirectory("fuzz_profile") / "fuzz.ini").string();
    warden::fuzz::writeFile(file, contents);

    const std::vector<std::string> namesBefore = profile::entryNames(file, section);
    const std::string otherBefore = profile::getString(file, otherSection, otherEntry, kAbsent);
    profile::getInt(file, section, entry, 0);

    if (!profile::writeString(file, section, entry, value)) {
        return 0;
    }
    const std::string readBack = profile::getString(file, section, entry, kAbsent);
    if (readBack != value) {
        fail("a written value reads back differently", readBack);
    }
    const std::string name = trimmedName(entry);
    const bool sameEntry =
        warden::runtime::equalsIgnoringAsciiCase(trimmedName(otherSection), trimmedName(section)) &&
        warden::runtime::equalsIgnoringAsciiCase(trimmedName(otherEntry), name);
    if (!sameEntry && profile::getString(file, otherSection, otherEntry, kAbsent) != otherBefore) {
        fail("another entry changed", otherEntry);
    }
    std::vector<std::string> expectedNames = namesBefore;
    const bool listed = std::any_of(namesBefore.begin(), namesBefore.end(), [&](const auto& known) {
        return warden::runtime::equalsIgnoringAsciiCase(known, name);
    });
    if (!listed) {
        expectedNames.push_back(name);
    }
    if (profile::entryNames(file, section) != expectedNames) {
        fail("the section's entry names changed otherwise", name);
    }
    return 0;
}
