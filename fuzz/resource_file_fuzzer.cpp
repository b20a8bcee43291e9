// Fuzzes the table form of the language resource file at open: an arbitrary file (the seeds are
// real resource files) is opened as GETTEXT and PUTIRF open it, searched with and without a user
// code, written to, and listed. Nothing may fail; a look-up gives at most 254 characters without
// a trailing blank and leaves one of the table form's error numbers.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/scratch_directory.h"
#include "intl/library.h"
#include "intl/options.h"
#include "intl/resource_table.h"
#include "intl/text_lookup.h"

namespace {

namespace lingo = warden::lingo;

std::filesystem::path resourceFile;

void removeResourceFile() {
    lingo::resourceTable().close();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::path companion = resourceFile;
        companion += suffix;
        std::error_code ignored;
        std::filesystem::remove(companion, ignored);
    }
}

void checkText(const std::string& text) {
    if (text.size() > lingo::kMaxTextLength || (!text.empty() && text.back() == ' ') ||
        lingo::lingoError() < 0 || lingo::lingoError() > lingo::kOtherRecordError) {
        std::fprintf(stderr, "look-up gave \"%s\" with LingoError %d\n", text.c_str(),
                     lingo::lingoError());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path& root = warden::fuzz::scratchDirectory("fuzz_resource_file");
    setenv("WINDIR", root.c_str(), 1);
    warden::fuzz::writeFile(root / "WIN.INI", "[Intl]\nsLanguage=deu\n");
    resourceFile = root / "texts.irf";
    lingo::setProjectIni(resourceFile.string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const uint32_t options =
        lingo::option::kTableFile | (input.ConsumeBool() ? lingo::option::kProjectLanguage : 0);
    const int32_t userCode = input.ConsumeIntegralInRange(0, 3);
    const int32_t item = input.ConsumeIntegralInRange(0, 3);
    const std::string section = input.ConsumeRandomLengthString(12);
    const std::string key = input.ConsumeRandomLengthString(12);
    const std::string text = input.ConsumeRandomLengthString(80);
    removeResourceFile();
    warden::fuzz::writeFile(resourceFile, input.ConsumeRemainingBytesAsString());

    checkText(lingo::lookUpText(key, "Default,Text", section, options, item, userCode));
    checkText(lingo::lookUpText("window", "Title", "wd_About", options, 0, userCode));
    lingo::storeText("enu", section, key, text, userCode, options);
    checkText(lingo::lookUpText(key, "Default", section, options, 0, userCode));
    lingo::resourceTable().allRecords();
    return 0;
}
