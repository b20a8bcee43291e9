/* lingo.h from plain C: every built export is called through the shared library. */
#include <lingo.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void expectText(const char *what, const char *got, const char *want) {
    if (strcmp(got, want) != 0) {
        fprintf(stderr, "%s: got \"%s\", want \"%s\"\n", what, got, want);
        ++failures;
    }
}

static void expectNumber(const char *what, long got, long want) {
    if (got != want) {
        fprintf(stderr, "%s: got %ld, want %ld\n", what, got, want);
        ++failures;
    }
}

int main(void) {
    expectText("INTLUPPER", INTLUPPER("stra\xDF" "e "), "STRA\xDF" "E ");
    expectText("INTLLOWER", INTLLOWER("ABC"), "abc");
    expectText("INTLPROPER", INTLPROPER("hELLO wORLD"), "Hello World");
    expectText("INTLPROPER(NULL)", INTLPROPER(NULL), "");
    expectText("ANSITOASCII", ANSITOASCII("caf\xE9  "), "caf\x82");
    expectText("ASCIITOANSI", ASCIITOANSI("caf\x82"), "caf\xE9");
    expectNumber("ISALLALPHA", ISALLALPHA("Hello   "), 1);
    expectNumber("ISALPHANUMERIC", ISALPHANUMERIC("a b"), 0);
    expectNumber("ISALLLOWER", ISALLLOWER("abc-123"), 1);
    expectNumber("ISALLUPPER", ISALLUPPER(NULL), 1);
    if (failures == 0) {
        printf("1 passed, 0 failed\n");
    }
    return failures == 0 ? 0 : 1;
}
