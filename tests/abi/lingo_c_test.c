/* lingo.h from plain C: every export is called through the shared library, with results checked
 * where they do not depend on the machine's settings. The test runs with WINDIR pointing at an
 * empty directory of its own, so no WIN.INI is there and every regional setting has its default. */
#define _POSIX_C_SOURCE 200809L
#include <lingo.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Raised by each expectation that fails and by each setup step of textLookUp that fails; main
   turns any nonzero count into exit status 1. */
static int failures = 0;
static int checks = 0;

/* NULL fails the check and is printed as "(null)", because handing NULL to strcmp or to %s is
   undefined. The wanted text must not be NULL. */
static void expectText(const char* what, const char* got, const char* want) {
    ++checks;
    if (got == NULL || strcmp(got, want) != 0) {
        fprintf(stderr, "%s: got \"%s\", want \"%s\"\n", what, got ? got : "(null)", want);
        ++failures;
    }
}

static void expectNumber(const char* what, long got, long want) {
    ++checks;
    if (got != want) {
        fprintf(stderr, "%s: got %ld, want %ld\n", what, got, want);
        ++failures;
    }
}

/* For results that depend on the regional settings: only NULL fails, an empty string passes. */
static void expectSomeText(const char* what, const char* got) {
    ++checks;
    if (got == NULL) {
        fprintf(stderr, "%s: got NULL\n", what);
        ++failures;
    }
}

static void characterConversion(void) {
    /* The literals are split after \xDF because a hex escape takes in every hex digit that
       follows, so "\xDFe" would be read as one escape. The result keeps the DF byte unchanged and
       the trailing blank in place. */
    expectText("INTLUPPER",
               INTLUPPER("stra\xDF"
                         "e "),
               "STRA\xDF"
               "E ");
    expectText("INTLLOWER", INTLLOWER("ABC"), "abc");
    expectText("INTLPROPER", INTLPROPER("hELLO wORLD"), "Hello World");
    expectText("INTLPROPER(NULL)", INTLPROPER(NULL), "");
    /* The two trailing blanks are gone from the result, unlike with INTLUPPER above. Byte E9
       becomes 82, and the next check turns it back. */
    expectText("ANSITOASCII", ANSITOASCII("caf\xE9  "), "caf\x82");
    expectText("ASCIITOANSI", ASCIITOANSI("caf\x82"), "caf\xE9");
    /* Trailing blanks do not spoil a match, but the blank inside "a b" does. Digits and the hyphen
       do not count against ISALLLOWER, and NULL passes ISALLUPPER. */
    expectNumber("ISALLALPHA", ISALLALPHA("Hello   "), 1);
    expectNumber("ISALPHANUMERIC", ISALPHANUMERIC("a b"), 0);
    expectNumber("ISALLLOWER", ISALLLOWER("abc-123"), 1);
    expectNumber("ISALLUPPER", ISALLUPPER(NULL), 1);
}

/* PROJECTINI holds at most 64 characters, so the language file goes to a short path. */
static void textLookUp(void) {
    /* An array and not a pointer to a literal, since mkdtemp writes the final name over the X
       characters. */
    char directory[] = "/tmp/lingo-c-XXXXXX";
    /* The directory has 19 characters and "/texts.ini" adds 10, so the 29 characters and the
       terminator fit. */
    char path[64];
    char item[255];
    FILE* file;
    if (mkdtemp(directory) == NULL) {
        fprintf(stderr, "cannot create a temporary directory\n");
        ++failures;
        return;
    }
    snprintf(path, sizeof path, "%s/texts.ini", directory);
    file = fopen(path, "w");
    if (file == NULL) {
        fprintf(stderr, "cannot write %s\n", path);
        ++failures;
        return;
    }
    /* sLanguage is the prefix of the section name: a lookup in "Greetings" reads [engGreetings].
       The one key holds three items for the item checks below. */
    fputs("[Intl]\nsLanguage=ENG\n[engGreetings]\nHello=Good day,Hi,Cheers\n", file);
    fclose(file);

    /* With no file at this path GETTEXT falls back to its default text, and LINGO_LASTERROR, asked
       right afterwards, tells why. */
    snprintf(PROJECTINI, sizeof PROJECTINI, "%s", "/nonexistent/texts.tps");
    expectText("GETTEXT without a table file",
               GETTEXT("Hello", "Hello there", "Greetings", LINGO_TABLE_FILE, 0, 0), "Hello there");
    expectNumber("LINGO_LASTERROR without a table file", LINGO_LASTERROR(),
                 LINGO_ERR_NO_RESOURCE_FILE);

    /* strncpy fills the rest of the range with zeros, so the shorter path ends properly and
       nothing of the previous one is left. */
    strncpy(PROJECTINI, path, sizeof PROJECTINI - 1);
    expectText("GETTEXT",
               GETTEXT("Hello", "Hello there", "Greetings", LINGO_PROJECT_LANGUAGE, 0, 0),
               "Good day,Hi,Cheers");
    /* The successful lookup has replaced the error that the missing file left behind. */
    expectNumber("LINGO_LASTERROR", LINGO_LASTERROR(), 0);
    /* Items count from 1, so 2 picks "Hi" out of "Good day,Hi,Cheers"; item 0 above gave the whole
       text. */
    expectText("GETTEXT item 2", GETTEXT("Hello", "x", "Greetings", LINGO_PROJECT_LANGUAGE, 2, 0),
               "Hi");

    /* GETSUBSTRING replaces the text in the caller's buffer with the chosen item, so it needs a
       writable copy. */
    strcpy(item, "one,two,three");
    GETSUBSTRING(item, 3);
    expectText("GETSUBSTRING", item, "three");

    /* The default "x" would come back if the entry had not reached the section that GETTEXT reads. */
    PUTIRF("ENG", "Greetings", "Bye", "So long", 0, LINGO_PROJECT_LANGUAGE);
    expectText("PUTIRF then GETTEXT",
               GETTEXT("Bye", "x", "Greetings", LINGO_PROJECT_LANGUAGE, 0, 0), "So long");
    /* PROJECTINI is shared by the whole process, so it is cleared before the file goes and later
       groups do not look there. The file is removed first because rmdir takes only an empty
       directory. */
    PROJECTINI[0] = '\0';
    remove(path);
    rmdir(directory);
}

static void messagesAndSettings(void) {
    int32_t flags = 1;
    /* The result has seven characters, as many as the template "Dear %1", so only "Ma" of the name
       appears. */
    expectText("MERGE", MERGE("Dear %1", "Margaret", NULL, NULL, NULL), "Dear Ma");
    expectSomeText("GETWRNTEXT", GETWRNTEXT("NoSuchKey", "Default warning", 0, 0));
    expectSomeText("GETCOLSEQ", GETCOLSEQ(0));
    expectSomeText("GETCASE", GETCASE(0));
    expectSomeText("GETMONTH", GETMONTH(NULL, 0));
    expectSomeText("GETMON", GETMON(NULL, LINGO_OMITTED, 0));
    expectSomeText("GETAMPM", GETAMPM(0));
    expectSomeText("GETBUTTON", GETBUTTON(0));
    expectSomeText("GETDIGRAPH", GETDIGRAPH(0));
    /* The flags change in place: 1 with the bits of 6 added is 7, and 7 without the bits of 3 is
       4. */
    ADDFLAGS(&flags, 6);
    expectNumber("ADDFLAGS", flags, 7);
    DROPFLAGS(&flags, 3);
    expectNumber("DROPFLAGS", flags, 4);
    /* There is no result to compare here; the calls pass by returning with a NULL pointer. */
    ADDFLAGS(NULL, 1);
    DROPFLAGS(NULL, 1);
}

static void picturesAndDates(void) {
    /* A day number divided by 7 leaves the weekday, with 0 for Sunday. January 1, 1801 has number
       4 and was a Thursday. */
    const int32_t sunday = LINGO_DATE(1997, 1, 5);
    expectNumber("LINGO_DATE(1801, 1, 1)", LINGO_DATE(1801, 1, 1), 4);
    expectNumber("LINGO_DATE weekday", sunday % 7, 0);
    expectNumber("LINGO_DATE invalid", LINGO_DATE(1997, 2, 30), 0);
    /* The clock's values change from run to run, so these two checks test a range; the comparison
       itself yields the 1 that is expected. */
    expectNumber("LINGO_TODAY", LINGO_TODAY() > LINGO_DATE(2020, 1, 1), 1);
    expectNumber("LINGO_CLOCK", LINGO_CLOCK() >= 0 && LINGO_CLOCK() < 8640000, 1);
    expectText("LINGOVERSION", LINGOVERSION(), "2200 - CW2.0 b3");
    expectSomeText("SHORTDATEPIC", SHORTDATEPIC(0));
    expectSomeText("LONGDATEPIC", LONGDATEPIC(0));
    expectSomeText("TIMEPIC", TIMEPIC(0));
    expectSomeText("NUMBERPIC", NUMBERPIC(9, 2, NULL, 0));
    expectSomeText("NUMBERPIC omitted", NUMBERPIC(LINGO_OMITTED, LINGO_OMITTED, "0", 0));
    expectSomeText("GETCOUNTRY", GETCOUNTRY(0));
    expectSomeText("GETCURRSYMBOL", GETCURRSYMBOL(0));
    expectSomeText("GETLANGUAGE", GETLANGUAGE(0));
    expectSomeText("LONGDATE", LONGDATE(sunday, NULL, NULL, 0));
    expectSomeText("DAYNAME", DAYNAME(sunday, NULL, 0));
    expectSomeText("MONTHNAME", MONTHNAME(sunday, NULL, 0));
    expectSomeText("TIMEDISPLAY", TIMEDISPLAY(360000, 0));
    expectSomeText("CONVERTPIC", CONVERTPIC("@D2", 0));
    expectSomeText("LISTFORMAT",
                   LISTFORMAT("90L~First Name~@s20@", "Lists", "Operator", 0, 1, 1, 0, 0));
}

int main(void) {
    /* The variable has to come from whoever starts the test; without it the program stops before
       the first check. */
    if (getenv("WINDIR") == NULL) {
        fprintf(stderr, "WINDIR is not set\n");
        return 1;
    }
    characterConversion();
    textLookUp();
    messagesAndSettings();
    picturesAndDates();
    printf("%d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
