// The option bits that most of liblingo.so's operations take. Each bit has one meaning wherever
// it is read. The numbers are the LINGO_* bits that lingo.h publishes; these are their names
// inside the library.
#pragma once

#include <cstdint>

#include "lingo.h"

namespace warden::lingo::option {

// Names the published option bits for use inside the library and tests them with one helper.
// Options travel by value as a plain bit mask, so picture conversion can add and clear bits in its
// own copy without changing the caller's.
inline constexpr uint32_t kTwoDigitYear = LINGO_TWO_DIGIT_YEAR;
inline constexpr uint32_t kFourDigitYear = LINGO_FOUR_DIGIT_YEAR;
inline constexpr uint32_t kLongDateWithoutDayName = LINGO_LONG_DATE_WITHOUT_DAY_NAME;
inline constexpr uint32_t kFullDayName = LINGO_FULL_DAY_NAME;
inline constexpr uint32_t kDayNameOf3 = LINGO_DAY_NAME_OF_3;
inline constexpr uint32_t kDayNameOf2 = LINGO_DAY_NAME_OF_2;
inline constexpr uint32_t kFullMonthName = LINGO_FULL_MONTH_NAME;
inline constexpr uint32_t kAbbreviatedMonthName = LINGO_ABBREVIATED_MONTH_NAME;
inline constexpr uint32_t kTwoDigitDayOrHour = LINGO_TWO_DIGIT_DAY_OR_HOUR;
inline constexpr uint32_t kOrderMonthDayYear = LINGO_ORDER_MONTH_DAY_YEAR;
inline constexpr uint32_t kOrderDayMonthYear = LINGO_ORDER_DAY_MONTH_YEAR;
inline constexpr uint32_t kOrderYearMonthDay = LINGO_ORDER_YEAR_MONTH_DAY;
inline constexpr uint32_t kTimeWithSeconds = LINGO_TIME_WITH_SECONDS;
inline constexpr uint32_t kTimeWithHundredths = LINGO_TIME_WITH_HUNDREDTHS;
// Either this bit or kTableFile sends the locale settings to the resource file, but only this one
// makes PROJECTINI the settings file.
inline constexpr uint32_t kProjectLanguage = LINGO_PROJECT_LANGUAGE;
// A number picture without a leading sign drops all three sign bits; if none is set by its end,
// kNoSignMark is added.
inline constexpr uint32_t kNegativeInParentheses = LINGO_NEGATIVE_IN_PARENTHESES;
inline constexpr uint32_t kMinusBefore = LINGO_MINUS_BEFORE;
inline constexpr uint32_t kMinusAfter = LINGO_MINUS_AFTER;
inline constexpr uint32_t kCurrency = LINGO_CURRENCY;
inline constexpr uint32_t kPictureMarkB = LINGO_PICTURE_MARK_B;
inline constexpr uint32_t kNoGrouping = LINGO_NO_GROUPING;
inline constexpr uint32_t kCurrencyWithoutSymbol = LINGO_CURRENCY_WITHOUT_SYMBOL;
inline constexpr uint32_t kOemText = LINGO_OEM_TEXT;
inline constexpr uint32_t kProperCaseNames = LINGO_PROPER_CASE_NAMES;
inline constexpr uint32_t kMonthAndYear = LINGO_MONTH_AND_YEAR;
inline constexpr uint32_t kNoSignMark = LINGO_NO_SIGN_MARK;
// In number pictures this takes effect only together with kCurrency and then overrides the
// picture's decimal places.
inline constexpr uint32_t kCurrencyTwoDecimals = LINGO_CURRENCY_TWO_DECIMALS;
inline constexpr uint32_t kRuntimeMonthName = LINGO_RUNTIME_MONTH_NAME;
inline constexpr uint32_t kDayNamesFromResourceFile = LINGO_DAY_NAMES_FROM_RESOURCE_FILE;
inline constexpr uint32_t kTableFile = LINGO_TABLE_FILE;
inline constexpr uint32_t kUpperCaseMonthName = LINGO_UPPER_CASE_MONTH_NAME;
inline constexpr uint32_t kEnvironmentSettings = LINGO_ENVIRONMENT_SETTINGS;

// Given several bits joined by "|", this is true when at least one of them is set, not only when
// all are.
inline constexpr bool has(uint32_t options, uint32_t bit) {
    return (options & bit) != 0;
}

}  // namespace warden::lingo::option
