// Fuzzes CONVERTPIC: an arbitrary picture and options over arbitrary regional settings. The
// result must begin with "@", stay within its limit and carry no trailing blank.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "fuzz/fuzzed_settings.h"
#include "intl/picture_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    namespace lingo = warden::lingo;
    FuzzedDataProvider input(data, size);
    const uint32_t options = input.ConsumeIntegral<uint32_t>();
    const lingo::IntlReader settings = warden::fuzz::fuzzedSettings(input);
    const std::string picture = input.ConsumeRemainingBytesAsString();
    const std::string result = lingo::convertPicture(picture, options, settings);
    if (result.empty() || result.front() != '@' || result.size() > lingo::kConvertedPictureLimit ||
        result.back() == ' ') {
        std::abort();
    }
    return 0;
}
