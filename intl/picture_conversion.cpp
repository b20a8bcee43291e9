// Picture conversion and list formats; see picture_conversion.h.
//
// A picture is read by position: its first character (after an optional "@") is the type
// letter, and reading starts after it. Beyond the last character that is not a blank the picture
// counts as blank, so a read past the end sees a blank. Counted numbers saturate, since any
// number that large already means "not a known picture".
#include "intl/picture_conversion.h"

#include <algorithm>

#include "intl/charset.h"
#include "intl/options.h"
#include "intl/text_lookup.h"
#include "runtime/settings/profile.h"
#include "runtime/text/text.h"

namespace warden::lingo {
namespace {

using runtime::trimRight;

constexpr int32_t kCountCeiling = 100000;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int32_t addDigit(int32_t number, char digit) {
    return std::min(number * 10 + (digit - '0'), kCountCeiling);
}

void set(uint32_t& options, uint32_t bits) {
    options |= bits;
}
void clear(uint32_t& options, uint32_t bits) {
    options &= ~bits;
}

// The picture number of a date or time picture (every digit after the type letter counts) and
// whether it carries a "B".
struct DateTimeBody {
    int32_t number = 0;
    bool markB = false;
};

DateTimeBody readDateTimeBody(std::string_view picture) {
    DateTimeBody body;
    for (const char c : picture.substr(1)) {
        if (isDigit(c)) {
            body.number = addDigit(body.number, c);
        } else if (c == 'B' || c == 'b') {
            body.markB = true;
        }
    }
    return body;
}

std::string convertDate(std::string_view picture, uint32_t options, const IntlReader& settings) {
    const DateTimeBody body = readDateTimeBody(picture);
    if (body.markB) {
        set(options, option::kPictureMarkB);
    }
    const auto twoDigitYear = [&] {
        if (!option::has(options, option::kFourDigitYear)) {
            set(options, option::kTwoDigitYear);
        }
    };
    const auto fourDigitYear = [&] {
        if (!option::has(options, option::kTwoDigitYear)) {
            set(options, option::kFourDigitYear);
        }
    };
    switch (body.number) {
        case 1:
        case 5:
        case 9:
            twoDigitYear();
            return shortDatePicture(options, settings);
        case 13:
        case 15:
            twoDigitYear();
            set(options, option::kMonthAndYear);
            return shortDatePicture(options, settings);
        case 2:
        case 6:
        case 10:
            fourDigitYear();
            return shortDatePicture(options, settings);
        case 14:
        case 16:
            fourDigitYear();
            set(options, option::kMonthAndYear);
            return shortDatePicture(options, settings);
        case 3:
        case 8:
            set(options, option::kAbbreviatedMonthName | option::kFourDigitYear);
            return longDatePicture(options, settings);
        case 4:
            set(options, option::kFullMonthName | option::kFourDigitYear);
            return longDatePicture(options, settings);
        case 7:
            set(options, option::kAbbreviatedMonthName | option::kTwoDigitYear);
            return longDatePicture(options, settings);
        default:
            return std::string(picture);
    }
}

std::string convertTime(std::string_view picture, uint32_t options, const IntlReader& settings) {
    const DateTimeBody body = readDateTimeBody(picture);
    // "B" is not part of any regional time token, so a converted time picture loses it.
    switch (body.number) {
        case 4:
        case 6:
            set(options, option::kTimeWithSeconds);
            return timePicture(options, settings);
        case 2:
        case 5:
        case 7:
        case 8:
            return "@" + upperCase(picture);
        default:
            return timePicture(options, settings);
    }
}

// Reads a number picture ("N", currency mark, leading sign, fill, digit count, separators,
// decimal places, trailing sign, currency mark, "B") position by position.
class NumberPictureReader {
  public:
    NumberPictureReader(std::string_view picture, uint32_t options)
        : picture_(picture), options_(options) {}

    NumberPictureRequest read() {
        skipCurrencyMark();
        readLeadingSign();
        const char fill = readFill();
        const int32_t digits = readDigitCount();
        skipSeparators();
        int32_t decimals = readDecimalPlaces();
        readTrailingSign();
        skipCurrencyMark();
        if (asciiUpper(current()) == 'B') {
            set(options_, option::kPictureMarkB);
        }
        constexpr uint32_t kSignBits =
            option::kNegativeInParentheses | option::kMinusBefore | option::kMinusAfter;
        if ((options_ & kSignBits) == 0) {
            set(options_, option::kNoSignMark);
        }
        if (option::has(options_, option::kCurrencyTwoDecimals) &&
            option::has(options_, option::kCurrency)) {
            decimals = 2;
        }
        return {digits, decimals, fill, options_};
    }

  private:
    bool pastEnd() const { return position_ >= picture_.size(); }
    char current() const { return pastEnd() ? ' ' : picture_[position_]; }

    // "$", or a text between two "~" (the symbol itself comes from the settings).
    void skipCurrencyMark() {
        if (current() == '$') {
            set(options_, option::kCurrency);
            ++position_;
        } else if (current() == '~') {
            set(options_, option::kCurrency);
            const std::size_t closing = picture_.find('~', position_ + 1);
            position_ = closing == std::string_view::npos ? picture_.size() : closing + 1;
        }
    }

    // A picture without a leading sign takes none of the caller's sign bits.
    void readLeadingSign() {
        if (current() == '-') {
            set(options_, option::kMinusBefore);
            ++position_;
        } else if (current() == '(') {
            set(options_, option::kNegativeInParentheses);
            ++position_;
        } else {
            clear(options_,
                  option::kNegativeInParentheses | option::kMinusBefore | option::kMinusAfter);
        }
    }

    char readFill() {
        const char c = current();
        if (c == '0' || c == '_' || c == '*') {
            ++position_;
            return c;
        }
        return ' ';
    }

    // One or two digits; a first character that is not a digit counts as 0 and is passed over.
    int32_t readDigitCount() {
        int32_t digits = isDigit(current()) ? current() - '0' : 0;
        ++position_;
        if (isDigit(current())) {
            digits = addDigit(digits, current());
            ++position_;
        }
        return digits;
    }

    // Skips grouping and decimal marks and anything else up to the decimal places, a currency
    // text or a trailing minus.
    void skipSeparators() {
        for (; !pastEnd(); ++position_) {
            const char c = asciiUpper(current());
            if (c == '~' || isDigit(c)) {
                return;
            }
            if (c == '-' && endsTheNumber()) {
                if (!option::has(options_, option::kMinusBefore) &&
                    !option::has(options_, option::kNegativeInParentheses)) {
                    return;
                }
            }
        }
    }

    // A "-" that is the last character or stands before the "B" is the trailing sign.
    bool endsTheNumber() const {
        const std::size_t next = position_ + 1;
        return next >= picture_.size() || asciiUpper(picture_[next]) == 'B';
    }

    int32_t readDecimalPlaces() {
        int32_t places = 0;
        for (; isDigit(current()); ++position_) {
            places = addDigit(places, current());
        }
        return places;
    }

    void readTrailingSign() {
        if (pastEnd()) {
            return;
        }
        if (current() == '-') {
            set(options_, option::kMinusAfter);
            ++position_;
        } else if (current() == ')') {
            ++position_;
        } else {
            clear(options_, option::kMinusAfter);
        }
    }

    std::string_view picture_;
    uint32_t options_;
    std::size_t position_ = 1;  // after the type letter
};

std::string convertNumber(std::string_view picture, uint32_t options, const IntlReader& settings) {
    const NumberPictureRequest request = NumberPictureReader(picture, options).read();
    std::string token = numberPicture(request, settings);
    return token.empty() ? std::string(picture) : token;
}

// The result of a list-format rewrite. Spaces of the format are held back and written only
// before the next character that is written out, so the result never ends in a blank.
class ListFormatWriter {
  public:
    // Writes `text` after the held spaces.
    void write(std::string_view text) {
        dropTrailingBlanks();
        result_.append(heldSpaces_, ' ');
        result_ += text;
        heldSpaces_ = 0;
    }
    void write(char c) { write(std::string_view(&c, 1)); }
    // Appends `text` and keeps the held spaces for the next write.
    void append(std::string_view text) {
        dropTrailingBlanks();
        result_ += text;
    }
    void holdSpace() { ++heldSpaces_; }
    void dropHeldSpaces() { heldSpaces_ = 0; }
    bool full() const { return result_.size() >= kListFormatLimit; }

    std::string finish() {
        result_.resize(std::min(result_.size(), kListFormatLimit));
        dropTrailingBlanks();
        return std::move(result_);
    }

  private:
    void dropTrailingBlanks() {
        while (!result_.empty() && result_.back() == ' ') {
            result_.pop_back();
        }
    }

    std::string result_;
    std::size_t heldSpaces_ = 0;
};

class ListFormatRewriter {
  public:
    ListFormatRewriter(std::string_view format, bool keepHeadings, std::string_view keyPrefix,
                       const PictureConverter& convert, const HeadingLookup& lookUp)
        : format_(trimRight(format)),
          keepHeadings_(keepHeadings),
          keyPrefix_(trimRight(keyPrefix)),
          convert_(convert),
          lookUp_(lookUp) {}

    std::string rewrite() {
        // Nothing written later changes the first kListFormatLimit characters of the result.
        for (position_ = 0; position_ < format_.size() && !writer_.full(); ++position_) {
            const char c = format_[position_];
            if (c == '@') {
                pictureStep();
                writeClosingMark();
            } else if (c == ' ') {
                writer_.holdSpace();
            } else if (c == '~' && !keepHeadings_) {
                headingStep();
                ++column_;
                writeClosingMark();
            } else {
                writer_.write(c);
            }
        }
        return writer_.finish();
    }

  private:
    std::size_t nextOf(char mark, std::size_t from) const {
        const std::size_t found = format_.find(mark, from);
        return found == std::string_view::npos ? format_.size() : found;
    }

    void writeClosingMark() {
        if (position_ < format_.size()) {
            writer_.write(format_[position_]);
        }
    }

    // At the opening "@": a date, number or time picture is converted without its spaces; any
    // other picture is copied. Spaces held before the picture are written in front of it.
    void pictureStep() {
        ++position_;
        const std::size_t closing = nextOf('@', position_);
        const char type = position_ < format_.size() ? asciiUpper(format_[position_]) : ' ';
        if (type == 'D' || type == 'N' || type == 'T') {
            std::string collected;
            for (; position_ < closing; ++position_) {
                if (format_[position_] != ' ' && collected.size() < kCollectedTextLimit) {
                    collected += format_[position_];
                }
            }
            writer_.write(std::string(trimRight(convert_(collected))));
            return;
        }
        writer_.write('@');
        for (; position_ < closing; ++position_) {
            if (format_[position_] == ' ') {
                writer_.holdSpace();
            } else {
                writer_.write(format_[position_]);
            }
        }
    }

    // At the opening "~": the heading up to the closing "~" is replaced by its looked-up text.
    // Spaces before the heading are dropped; spaces at its end stay held and are written before
    // the closing "~".
    void headingStep() {
        ++position_;
        writer_.dropHeldSpaces();
        std::string heading;
        std::size_t headingSpaces = 0;
        for (; position_ < format_.size() && format_[position_] != '~'; ++position_) {
            if (format_[position_] == ' ') {
                ++headingSpaces;
            } else {
                heading.append(headingSpaces, ' ');
                heading += format_[position_];
                headingSpaces = 0;
            }
        }
        for (std::size_t i = 0; i < headingSpaces; ++i) {
            writer_.holdSpace();
        }
        heading.resize(std::min(heading.size(), kCollectedTextLimit));
        readColumnMarker();
        std::string columnText = std::to_string(column_);
        columnText.resize(std::min(columnText.size(), kColumnNumberLimit));
        writer_.append("~");
        writer_.append(trimRight(lookUp_(std::string(keyPrefix_) + columnText, heading)));
    }

    // A "#number#" after the closing "~" of a heading (pictures in between are passed over)
    // sets the heading's column when it comes before the next heading, or when no heading
    // follows. A marker without its closing "#" is no marker.
    void readColumnMarker() {
        const std::size_t closingTilde = position_;
        if (closingTilde + 2 >= format_.size()) {
            return;
        }
        const std::size_t nextTilde = nextOf('~', closingTilde + 1);
        std::size_t at = closingTilde + 1;
        while (at < nextTilde && format_[at] != '#') {
            at = format_[at] == '@' ? std::min(nextOf('@', at + 1), nextTilde - 1) + 1 : at + 1;
        }
        if (at >= nextTilde || at + 2 >= format_.size()) {
            return;
        }
        const std::size_t closingHash = format_.find('#', at + 1);
        if (closingHash == std::string_view::npos) {
            return;
        }
        const std::string_view number = format_.substr(at + 1, closingHash - at - 1);
        column_ = settingNumber(number.substr(0, std::min(number.size(), kColumnNumberLimit)));
    }

    std::string_view format_;
    bool keepHeadings_;
    std::string_view keyPrefix_;
    const PictureConverter& convert_;
    const HeadingLookup& lookUp_;
    ListFormatWriter writer_;
    std::size_t position_ = 0;
    int64_t column_ = 1;
};

}  // namespace

std::string convertPicture(std::string_view picture, uint32_t options, const IntlReader& settings) {
    if (!picture.empty() && picture.front() == '@') {
        picture.remove_prefix(1);
    }
    picture = trimRight(picture);
    std::string result;
    switch (picture.empty() ? ' ' : asciiUpper(picture.front())) {
        case 'N':
            result = convertNumber(picture, options, settings);
            break;
        case 'D':
            result = convertDate(picture, options, settings);
            break;
        case 'T':
            result = convertTime(picture, options, settings);
            break;
        default:
            result = picture;
            break;
    }
    if (result.empty() || result.front() != '@') {
        result.insert(result.begin(), '@');
    }
    result.resize(std::min(result.size(), kConvertedPictureLimit));
    return std::string(trimRight(result));
}

std::string convertPicture(std::string_view picture, uint32_t options) {
    const runtime::profile::ReadScope oneCheckOfTheFiles;
    return convertPicture(picture, options, intlSettingsFile(options));
}

std::string rewriteListFormat(std::string_view format, bool keepHeadings,
                              std::string_view keyPrefix, const PictureConverter& convert,
                              const HeadingLookup& lookUp) {
    return ListFormatRewriter(format, keepHeadings, keyPrefix, convert, lookUp).rewrite();
}

std::string listFormat(const ListFormatRequest& request) {
    const runtime::profile::ReadScope oneCheckOfTheFiles;
    const PictureConverter convert = [&](std::string_view picture) {
        return convertPicture(picture, request.pictureOptions);
    };
    const std::string_view section = trimRight(request.section);
    const HeadingLookup lookUp = [&](std::string_view key, std::string_view heading) {
        return lookUpText(key, heading, section, request.textOptions, 0, request.userCode);
    };
    return rewriteListFormat(request.format, request.keepHeadings, request.keyPrefix, convert,
                             lookUp);
}

void addFlags(int32_t& flags, int32_t bits) {
    flags |= bits;
}
void dropFlags(int32_t& flags, int32_t bits) {
    flags &= ~bits;
}

}  // namespace warden::lingo
