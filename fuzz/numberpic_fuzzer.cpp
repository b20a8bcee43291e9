// Fuzzes NUMBERPIC over its whole argument space (digits, decimals and fill each given or
// omitted, any options) and arbitrary regional settings. The result is empty exactly when the
// digit count is refused, and `LingoError` says so; otherwise it begins with "@N".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/fuzzed_settings.h"
#include "intl/library.h"
#include "intl/regional_pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    namespace lingo = warden::lingo;
    FuzzedDataProvider input(data, size);
    lingo::NumberPictureRequest request;
    if (input.ConsumeBool()) {
        request.digits = input.ConsumeIntegral<int32_t>();
    }
    if (input.ConsumeBool()) {
        request.decimals = input.ConsumeIntegral<int32_t>();
    }
    if (input.ConsumeBool()) {
        request.fill = input.ConsumeIntegral<char>();
    }
    request.options = input.ConsumeIntegral<uint32_t>();
    const lingo::IntlReader settings = warden::fuzz::fuzzedSettings(input);

    const std::string result = lingo::numberPicture(request, settings);
    const int32_t digits = request.digits.value_or(0);
    const bool refused = digits < 0 || digits > lingo::kMaxPictureDigits;
    const int32_t expectedError = refused ? lingo::kTooManyPictureDigits : 0;
    if (result.empty() != refused || lingo::lingoError() != expectedError ||
        (!refused && result.rfind("@N", 0) != 0)) {
        std::abort();
    }
    return 0;
}
