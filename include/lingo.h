/* liblingo.so: texts by language from a language resource file, regional date, time and number
 * pictures, dates in words, letter case and character-set conversion.
 *
 * Texts are code page 1252, NUL-terminated. A returned const char* points into a library-owned,
 * per-thread buffer, valid until the same export is called again on that thread. NULL text
 * arguments mean "omitted". LINGO_OMITTED stands for an omitted number. */
#ifndef LINGO_H
#define LINGO_H

#include <stdint.h>

/* The version of this header and of the liblingo.so it came with, which is also the version of
 * the packages that install them. LINGOVERSION() answers a fixed text of its own (docs/api.md). */
#define LINGO_VERSION_MAJOR 2
#define LINGO_VERSION_MINOR 0
#define LINGO_VERSION_PATCH 0
#define LINGO_VERSION_STRING "2.0.0"

#define LINGO_OMITTED INT32_MIN

/* Option bits: the `options` of most exports. A bit has one meaning wherever it is read; an
 * export ignores the bits it does not use. docs/api.md says which export reads which bit. */
/* years, day and month names */
#define LINGO_TWO_DIGIT_YEAR 0x00000001u
#define LINGO_FOUR_DIGIT_YEAR 0x00000002u
#define LINGO_LONG_DATE_WITHOUT_DAY_NAME 0x00000004u
#define LINGO_FULL_DAY_NAME 0x00000008u
#define LINGO_DAY_NAME_OF_3 0x00000010u
#define LINGO_DAY_NAME_OF_2 0x00000020u
#define LINGO_FULL_MONTH_NAME 0x00000040u
#define LINGO_ABBREVIATED_MONTH_NAME 0x00000080u
#define LINGO_TWO_DIGIT_DAY_OR_HOUR 0x00000100u
/* date order of SHORTDATEPIC instead of the regional one */
#define LINGO_ORDER_MONTH_DAY_YEAR 0x00000200u
#define LINGO_ORDER_DAY_MONTH_YEAR 0x00000400u
#define LINGO_ORDER_YEAR_MONTH_DAY 0x00000800u
/* times */
#define LINGO_TIME_WITH_SECONDS 0x00001000u
#define LINGO_TIME_WITH_HUNDREDTHS 0x00002000u
/* settings and language from the language resource file instead of WIN.INI */
#define LINGO_PROJECT_LANGUAGE 0x00004000u
/* numbers */
#define LINGO_NEGATIVE_IN_PARENTHESES 0x00008000u
#define LINGO_MINUS_BEFORE 0x00010000u
#define LINGO_MINUS_AFTER 0x00020000u
#define LINGO_CURRENCY 0x00040000u
#define LINGO_PICTURE_MARK_B 0x00080000u
#define LINGO_NO_GROUPING 0x00100000u
#define LINGO_CURRENCY_WITHOUT_SYMBOL 0x00200000u
/* INI-form texts of the language file are in the OEM character set (code page 850) */
#define LINGO_OEM_TEXT 0x00400000u
#define LINGO_PROPER_CASE_NAMES 0x00800000u
#define LINGO_MONTH_AND_YEAR 0x01000000u
#define LINGO_NO_SIGN_MARK 0x02000000u
#define LINGO_CURRENCY_TWO_DECIMALS 0x04000000u
#define LINGO_RUNTIME_MONTH_NAME 0x08000000u
#define LINGO_DAY_NAMES_FROM_RESOURCE_FILE 0x10000000u
/* the language resource file is in table form (made by lingo-irf), not an INI file */
#define LINGO_TABLE_FILE 0x20000000u
#define LINGO_UPPER_CASE_MONTH_NAME 0x40000000u
/* GETBUTTON, GETCOLSEQ, ...: the environment settings ("WINDOWS" or the built value) */
#define LINGO_ENVIRONMENT_SETTINGS 0x80000000u

/* Numbers of LINGO_LASTERROR (0: none), as SHOWLINGOERROR reports them. */
#define LINGO_ERR_NO_RESOURCE_FILE 1
#define LINGO_ERR_RESOURCE_FILE_OPEN 2
#define LINGO_ERR_RECORD_NOT_FOUND 3
#define LINGO_ERR_OTHER_RECORD_ERROR 4
#define LINGO_ERR_COLLATING_SEQUENCE_NOT_FOUND 5
#define LINGO_ERR_CASE_STRING_NOT_FOUND 6
#define LINGO_ERR_MONTH_NAMES_NOT_FOUND 7
#define LINGO_ERR_ABBREVIATED_MONTH_NAMES_NOT_FOUND 8
#define LINGO_ERR_AMPM_NAMES_NOT_FOUND 9
#define LINGO_ERR_TOO_MANY_PICTURE_DIGITS 10
#define LINGO_ERR_TEXT_NOT_STORED 11 /* PUTIRF: the file is held, read-only, full or missing */

/* Buttons of IMESSAGE: `buttons` is the sum of those offered (0: OK alone), `defaultButton`
 * one of them, and the result is the one pressed. */
#define LINGO_BUTTON_OK 1
#define LINGO_BUTTON_YES 2
#define LINGO_BUTTON_NO 4
#define LINGO_BUTTON_ABORT 8
#define LINGO_BUTTON_RETRY 16
#define LINGO_BUTTON_IGNORE 32
#define LINGO_BUTTON_CANCEL 64
#define LINGO_BUTTON_HELP 128

/* The prototypes keep the exact form of the published interface. */
/* clang-format off */
#ifdef __cplusplus
extern "C" {
#endif

extern char PROJECTINI[65]; /* the exported data item "$PROJECTINI": path of the language file */

/* language resource file */
const char *GETTEXT(const char *key, const char *defaultText, const char *section /* NULL: blank */,
                    uint32_t options, int32_t itemNo /* 0: none */, int32_t userCode /* 0: none */);
void GETSUBSTRING(char *text /* in/out, at least 255 bytes */, int32_t n);
void PUTIRF(const char *language /* NULL: blank */, const char *section, const char *key,
            const char *text, int32_t userCode /* 0: none */, uint32_t options);

/* messages and errors */
int32_t IMESSAGE(const char *text, const char *moreText, const char *caption, const char *icon,
                 int32_t buttons, int32_t defaultButton, int32_t style);
const char *GETWRNTEXT(const char *key, const char *defaultText, uint32_t options, int32_t userCode);
const char *MERGE(const char *templ, const char *text1, const char *text2, const char *text3,
                  const char *text4); /* NULL texts count as blank */
void SHOWLINGOERROR(const char *text);

/* runtime locale settings */
const char *GETCOLSEQ(uint32_t options);
const char *GETCASE(uint32_t options);
const char *GETMONTH(const char *monthNames /* NULL: none */, uint32_t options);
const char *GETMON(const char *monthNames, int32_t length /* LINGO_OMITTED: 3 */, uint32_t options);
const char *GETAMPM(uint32_t options);
const char *GETBUTTON(uint32_t options);
const char *GETDIGRAPH(uint32_t options);

/* character conversion */
const char *ANSITOASCII(const char *text);
const char *ASCIITOANSI(const char *text);
const char *INTLUPPER(const char *text);
const char *INTLLOWER(const char *text);
const char *INTLPROPER(const char *text);
uint8_t ISALLALPHA(const char *text);
uint8_t ISALPHANUMERIC(const char *text);
uint8_t ISALLLOWER(const char *text);
uint8_t ISALLUPPER(const char *text);

/* regional pictures */
const char *SHORTDATEPIC(uint32_t options);
const char *LONGDATEPIC(uint32_t options);
const char *TIMEPIC(uint32_t options);
const char *NUMBERPIC(int32_t digits /* LINGO_OMITTED */, int32_t decimals /* LINGO_OMITTED */,
                      const char *fill /* NULL: omitted; first character used */, uint32_t options);
const char *GETCOUNTRY(uint32_t options);
const char *GETCURRSYMBOL(uint32_t options);
const char *GETLANGUAGE(uint32_t options);
const char *LINGOVERSION(void);

/* date and time display */
const char *LONGDATE(int32_t date, const char *monthNames, const char *dayNames, uint32_t options);
const char *DAYNAME(int32_t date, const char *dayNames, uint32_t options);
const char *MONTHNAME(int32_t date, const char *monthNames, uint32_t options);
const char *TIMEDISPLAY(int32_t time, uint32_t options);

/* picture conversion and list formats */
const char *CONVERTPIC(const char *picture, uint32_t options);
const char *LISTFORMAT(const char *format, const char *section, const char *keyPrefix,
                       uint32_t pictureOptions, uint8_t keepHeadings, uint8_t keepHeadings2,
                       uint32_t textOptions, int32_t userCode);
void ADDFLAGS(int32_t *flags, int32_t bits);
void DROPFLAGS(int32_t *flags, int32_t bits);

/* helpers a host needs around the above */
int32_t LINGO_DATE(int32_t year, int32_t month, int32_t day); /* day number; 0 for an invalid date */
int32_t LINGO_TODAY(void);                                    /* today's day number */
int32_t LINGO_CLOCK(void);                                    /* hundredths since midnight */
int32_t LINGO_LASTERROR(void);                                /* LingoError */

#ifdef __cplusplus
}
#endif
/* clang-format on */

#endif /* LINGO_H */
