// Fuzzes LONGDATE's format: an arbitrary long-date format, date, options and caller's name
// tables, in each of the twelve languages of the built-in names and with long day names from a
// language file. The result must stay within 40 characters, without a trailing blank (a leading
// one can only come from a caller's day name with no date element after it).
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/scratch_directory.h"
#include "intl/date_display.h"
#include "intl/library.h"
#include "runtime/text/calendar.h"

namespace {

constexpr std::array<const char*, 13> kLanguages = {"dan", "nld", "enu", "fin", "fra", "deu", "isl",
                                                    "ita", "nor", "ptg", "esp", "sve", "xyz"};

// One system directory per language, each with its WIN.INI, in the fuzzer's own directory.
std::vector<std::string> systemDirectories;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    namespace fs = std::filesystem;
    const fs::path& root = warden::fuzz::scratchDirectory("fuzz_longdate");
    for (const char* language : kLanguages) {
        const fs::path directory = root / language;
        fs::create_directories(directory);
        warden::fuzz::writeFile(directory / "WIN.INI",
                                std::string("[Intl]\nsLanguage=") + language + "\n");
        systemDirectories.push_back(directory.string());
    }
    warden::fuzz::writeFile(root / "lang.ini", "[Intl]\nsLanguage=ptg\n[Day Names]\n1=" +
                                                   std::string(30, 'x') + "\n2= \n3=a b\n");
    warden::lingo::setProjectIni((root / "lang.ini").string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    namespace lingo = warden::lingo;
    namespace runtime = warden::runtime;
    FuzzedDataProvider input(data, size);
    setenv("WINDIR",
           systemDirectories[input.ConsumeIntegralInRange<std::size_t>(
                                 0, systemDirectories.size() - 1)]
               .c_str(),
           1);
    const uint32_t options = input.ConsumeIntegral<uint32_t>();
    const int32_t date = input.ConsumeBool()
                             ? input.ConsumeIntegralInRange(runtime::kFirstDate, runtime::kLastDate)
                             : input.ConsumeIntegral<int32_t>();
    const std::string monthNames = input.ConsumeBool() ? input.ConsumeRandomLengthString(200) : "";
    const std::string dayNames = input.ConsumeBool() ? input.ConsumeRandomLengthString(120) : "";
    const std::string format = input.ConsumeRemainingBytesAsString();
    const std::string result =
        lingo::longDateWithFormat(format, date, monthNames, dayNames, options);
    if (result.size() > 40 || (!result.empty() && result.back() == ' ')) {
        std::fprintf(stderr, "long date \"%s\" of %d with options 0x%08X\n", result.c_str(), date,
                     options);
        std::abort();
    }
    return 0;
}
