// The option bits that most of liblingo.so's operations take. Each bit has one meaning wherever
// it is read.
#pragma once

#include <cstdint>

namespace warden::lingo::option {

inline constexpr uint32_t kTwoDigitYear = 0x00000001;
inline constexpr uint32_t kFourDigitYear = 0x00000002;
inline constexpr uint32_t kLongDateWithoutDayName = 0x00000004;
inline constexpr uint32_t kFullDayName = 0x00000008;
inline constexpr uint32_t kDayNameOf3 = 0x00000010;
inline constexpr uint32_t kDayNameOf2 = 0x00000020;
inline constexpr uint32_t kFullMonthName = 0x00000040;
inline constexpr uint32_t kAbbreviatedMonthName = 0x00000080;
inline constexpr uint32_t kTwoDigitDayOrHour = 0x00000100;
inline constexpr uint32_t kOrderMonthDayYear = 0x00000200;
inline constexpr uint32_t kOrderDayMonthYear = 0x00000400;
inline constexpr uint32_t kOrderYearMonthDay = 0x00000800;
inline constexpr uint32_t kTimeWithSeconds = 0x00001000;
inline constexpr uint32_t kTimeWithHundredths = 0x00002000;
inline constexpr uint32_t kProjectLanguage = 0x00004000;
inline constexpr uint32_t kNegativeInParentheses = 0x00008000;
inline constexpr uint32_t kMinusBefore = 0x00010000;
inline constexpr uint32_t kMinusAfter = 0x00020000;
inline constexpr uint32_t kCurrency = 0x00040000;
inline constexpr uint32_t kPictureMarkB = 0x00080000;
inline constexpr uint32_t kNoGrouping = 0x00100000;
inline constexpr uint32_t kCurrencyWithoutSymbol = 0x00200000;
inline constexpr uint32_t kOemText = 0x00400000;
inline constexpr uint32_t kProperCaseNames = 0x00800000;
inline constexpr uint32_t kMonthAndYear = 0x01000000;
inline constexpr uint32_t kNoSignMark = 0x02000000;
inline constexpr uint32_t kCurrencyTwoDecimals = 0x04000000;
inline constexpr uint32_t kRuntimeMonthName = 0x08000000;
inline constexpr uint32_t kDayNamesFromResourceFile = 0x10000000;
inline constexpr uint32_t kTableFile = 0x20000000;
inline constexpr uint32_t kUpperCaseMonthName = 0x40000000;
inline constexpr uint32_t kEnvironmentSettings = 0x80000000;

inline constexpr bool has(uint32_t options, uint32_t bit) { return (options & bit) != 0; }

}  // namespace warden::lingo::option
