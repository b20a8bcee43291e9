// Picture conversion and list formats: rewriting picture tokens and list-box formats written for
// one country into the form the user's regional settings and language ask for.
//
// convertPicture reads what a date ("@D"), time ("@T") or number ("@N") picture fixes (kind of
// date, year length, seconds, sign, currency, fill, digits, decimal places, the mark "B"), turns
// it into option bits and lets the builders of regional_pictures.h produce the regional token;
// separators, date order and clock always come from the settings. Other pictures come back as
// they were. listFormat walks a list format, converting every date, number and time picture
// ("@" ... "@") and replacing every heading ("~" ... "~") by the text that the language resource
// file holds under a key prefix and the heading's column number; everything else is copied.
// Texts longer than the limits below are cut; nothing here fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "intl/regional_pictures.h"

namespace warden::lingo {

// The most characters of a heading or of a picture collected for conversion.
inline constexpr std::size_t kCollectedTextLimit = 80;
// The most characters of a converted picture.
inline constexpr std::size_t kConvertedPictureLimit = 40;
// The most characters of a converted list format.
inline constexpr std::size_t kListFormatLimit = 550;
// The most characters of the column number in a heading key.
inline constexpr std::size_t kColumnNumberLimit = 3;

// CONVERTPIC: `picture` in the regional form, beginning with "@", without trailing blanks. The
// bits that the picture calls for are added to `options`; the bit `CurrencyTwoDecimals` gives a
// currency amount 2 decimal places. A number picture of more than kMaxPictureDigits digits comes
// back unchanged and leaves `LingoError` at kTooManyPictureDigits; other number pictures leave it
// at 0, and date, time and other pictures do not touch it.
std::string convertPicture(std::string_view picture, uint32_t options, const IntlReader& settings);
std::string convertPicture(std::string_view picture, uint32_t options);

// Converts one picture collected from a list format (without its "@" marks).
using PictureConverter = std::function<std::string(std::string_view picture)>;
// The text for a heading: its key (prefix and column number) and the heading as default text.
using HeadingLookup = std::function<std::string(std::string_view key, std::string_view heading)>;

// What LISTFORMAT is asked to rewrite: the format, the section and key prefix of its headings in
// the language resource file, the options for the pictures and for the look-up, the user code,
// and whether headings are kept as they are.
struct ListFormatRequest {
    std::string_view format;
    std::string_view section;
    std::string_view keyPrefix;
    uint32_t pictureOptions = 0;
    bool keepHeadings = false;
    uint32_t textOptions = 0;
    int32_t userCode = 0;
};

// LISTFORMAT: the rewritten format, without trailing blanks, at most kListFormatLimit characters.
std::string listFormat(const ListFormatRequest& request);

// The rewriting of listFormat with the picture conversion and the heading look-up given; with
// `keepHeadings` no heading is looked up.
std::string rewriteListFormat(std::string_view format, bool keepHeadings,
                              std::string_view keyPrefix, const PictureConverter& convert,
                              const HeadingLookup& lookUp);

// ADDFLAGS and DROPFLAGS: set or clear `bits` in `flags`.
void addFlags(int32_t& flags, int32_t bits);
void dropFlags(int32_t& flags, int32_t bits);

}  // namespace warden::lingo
