// Fuzzes the window layer's value pictures, the language in which CONVERTPIC's results are
// shown: arbitrary pictures with arbitrary numbers, dates, times and texts must never fail, a
// string picture "@Sn" gives exactly n characters, and a number picture built from its parts
// gives exactly its size, which reads back (parseNumber) as the value rounded to its places.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/text/picture.h"

namespace {

namespace runtime = warden::runtime;

[[noreturn]] void fail(const std::string& picture, double value, const std::string& result) {
    std::fprintf(stderr, "picture \"%s\" with %.17g gives \"%s\"\n", picture.c_str(), value,
                 result.c_str());
    std::abort();
}

// A number picture from its parts, with its size and places.
struct BuiltPicture {
    std::string text;
    int size = 0;
    int places = 0;
};

BuiltPicture buildNumberPicture(FuzzedDataProvider& input) {
    constexpr std::array<const char*, 4> kCurrencies = {"", "$", "~kr~", "~ EUR~"};
    constexpr std::array<const char*, 4> kFills = {"", "0", "_", "*"};
    constexpr std::array<const char*, 4> kGroupings = {"", ".", "-", "_"};
    constexpr std::array<char, 3> kDecimalMarks = {'.', '`', 'V'};
    BuiltPicture built;
    const std::string currency = kCurrencies[input.ConsumeIntegralInRange<std::size_t>(0, 3)];
    const bool currencyFirst = input.ConsumeBool();
    const int sign = input.ConsumeIntegralInRange(0, 2);  // none, leading '-', parentheses
    const std::string fill = kFills[input.ConsumeIntegralInRange<std::size_t>(0, 3)];
    built.size = input.ConsumeIntegralInRange(1, 40);
    const std::string grouping = kGroupings[input.ConsumeIntegralInRange<std::size_t>(0, 3)];
    // A picture whose places reach its size is no number picture.
    built.places = input.ConsumeIntegralInRange(0, std::min(6, built.size - 1));
    const char decimalMark = kDecimalMarks[input.ConsumeIntegralInRange<std::size_t>(0, 2)];
    built.text = "@N";
    if (currencyFirst) {
        built.text += currency;
    }
    built.text += sign == 1 ? "-" : sign == 2 ? "(" : "";
    built.text += fill + std::to_string(built.size) + grouping;
    if (built.places > 0) {
        built.text += decimalMark + std::to_string(built.places);
    }
    built.text += sign == 2 ? ")" : "";
    if (!currencyFirst) {
        built.text += currency;
    }
    return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const double value = input.ConsumeFloatingPoint<double>();
    const auto day = input.ConsumeIntegral<int32_t>();
    const std::string text = input.ConsumeRandomLengthString(64);

    const BuiltPicture built = buildNumberPicture(input);
    const double modest = std::round(input.ConsumeFloatingPointInRange(-1e9, 1e9) * 1e6) / 1e6;
    const std::string shown = runtime::formatNumber(built.text, modest);
    if (static_cast<int>(shown.size()) != built.size) {
        fail(built.text, modest, shown);
    }
    if (shown.find('#') == std::string::npos) {
        const double scale = std::pow(10.0, built.places);
        const double rounded = std::round(std::fabs(modest) * scale) / scale;
        const auto read = runtime::parseNumber(built.text, shown);
        if (!read || std::fabs(std::fabs(*read) - rounded) > 1e-6 * std::max(1.0, rounded)) {
            fail(built.text, modest, shown);
        }
    }

    const std::string picture = input.ConsumeRemainingBytesAsString();
    runtime::format(picture, value);
    runtime::format(picture, text);
    runtime::formatNumber(picture, value);
    runtime::formatDate(picture, day);
    runtime::formatTime(picture, day);
    runtime::parseNumber(picture, text);
    const std::string string = runtime::formatString(picture, text);
    if (picture.size() >= 2 && picture[0] == '@' && (picture[1] == 's' || picture[1] == 'S')) {
        std::size_t width = 0;
        std::size_t at = 2;
        while (at < picture.size() && at < 6 && picture[at] >= '0' && picture[at] <= '9') {
            width = width * 10 + static_cast<std::size_t>(picture[at++] - '0');
        }
        if (at > 2 && at == picture.size() && string.size() != width) {
            fail(picture, 0, string);
        }
    }
    return 0;
}
