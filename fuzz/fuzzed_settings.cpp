// Regional settings drawn from a fuzzer's input; see fuzzed_settings.h.
#include "fuzz/fuzzed_settings.h"

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace warden::fuzz {

lingo::IntlReader fuzzedSettings(FuzzedDataProvider& input) {
    constexpr std::array<std::string_view, 14> kEntries = {
        "iDate",     "sDate",       "sShortDate", "sLongDate", "iTime",
        "sTime",     "iNegCurr",    "sDecimal",   "sThousand", "iDigits",
        "sCurrency", "iCurrDigits", "iCurrency",  "sLanguage"};
    constexpr std::size_t kLongestValue = 48;
    // The transparent comparison lets the reader below search by string_view without building a
    // string.
    std::map<std::string, std::string, std::less<>> values;
    for (const std::string_view entry : kEntries) {
        // A drawn value may be empty, which differs from a missing entry: the reader answers the
        // empty text for the first and the caller's default for the second.
        if (input.ConsumeBool()) {
            values.emplace(entry, input.ConsumeRandomLengthString(kLongestValue));
        }
    }
    // The reader owns the values, so it outlives this function.
    return [values = std::move(values)](std::string_view entry, std::string_view defaultValue) {
        const auto found = values.find(entry);
        return found == values.end() ? std::string(defaultValue) : found->second;
    };
}

}  // namespace warden::fuzz
