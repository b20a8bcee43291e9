// Fixed-width text helpers; see text.h.
#include "runtime/text/text.h"

#include <algorithm>

namespace warden::runtime {

std::string_view trimRight(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto begin = text.find_first_not_of(kSpace);
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(kSpace);
    return text.substr(begin, end - begin + 1);
}

std::string padRight(std::string_view text, std::size_t width) {
    std::string result(text.substr(0, std::min(text.size(), width)));
    result.resize(width, ' ');
    return result;
}

bool equalIgnoringTrailingBlanks(std::string_view a, std::string_view b) {
    return trimRight(a) == trimRight(b);
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

}  // namespace warden::runtime
