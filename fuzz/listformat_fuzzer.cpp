// Fuzzes LISTFORMAT's rewriting: an arbitrary format, converting its pictures over arbitrary
// regional settings and looking headings up in a table that answers some keys. The result must
// stay within its limit and carry no trailing blank.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "fuzz/fuzzed_settings.h"
#include "intl/picture_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    namespace lingo = warden::lingo;
    FuzzedDataProvider input(data, size);
    const uint32_t pictureOptions = input.ConsumeIntegral<uint32_t>();
    const bool keepHeadings = input.ConsumeBool();
    const std::string keyPrefix = input.ConsumeRandomLengthString(16);
    const std::string answer = input.ConsumeRandomLengthString(64);
    const lingo::IntlReader settings = warden::fuzz::fuzzedSettings(input);
    const std::string format = input.ConsumeRemainingBytesAsString();

    const lingo::PictureConverter convert = [&](std::string_view picture) {
        return lingo::convertPicture(picture, pictureOptions, settings);
    };
    // Keys of an even length have a text of their own; the others keep their heading.
    const lingo::HeadingLookup lookUp = [&](std::string_view key, std::string_view heading) {
        if (heading.size() > lingo::kCollectedTextLimit) {
            std::abort();
        }
        return key.size() % 2 == 0 ? answer : std::string(heading);
    };
    const std::string result =
        lingo::rewriteListFormat(format, keepHeadings, keyPrefix, convert, lookUp);
    if (result.size() > lingo::kListFormatLimit || (!result.empty() && result.back() == ' ')) {
        std::abort();
    }
    return 0;
}
