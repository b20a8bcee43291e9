/* liblingo.so: texts by language from a language resource file, regional date, time and number
 * pictures, dates in words, letter case and character-set conversion.
 *
 * Texts are code page 1252, NUL-terminated. A returned const char* points into a library-owned,
 * per-thread buffer, valid until the same export is called again on that thread. NULL text
 * arguments mean "omitted". LINGO_OMITTED stands for an omitted number. */
#ifndef LINGO_H
#define LINGO_H

#include <stdint.h>

#define LINGO_OMITTED INT32_MIN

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

#endif /* LINGO_H */
