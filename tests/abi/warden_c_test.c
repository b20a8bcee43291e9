/* warden.h from plain C: the exports built so far, called through the shared library, in a
 * system and current directory of the test's own, with a table set that wardmk2 makes there as
 * an administrator would (the libraries never make one). */
#define _XOPEN_SOURCE 700
#include <warden.h>

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int failures = 0;

static void expectText(const char* what, const char* got, const char* want) {
    if (strcmp(got, want) != 0) {
        fprintf(stderr, "%s: got \"%s\", want \"%s\"\n", what, got, want);
        ++failures;
    }
}

static void expectNumber(const char* what, long got, long want) {
    if (got != want) {
        fprintf(stderr, "%s: got %ld, want %ld\n", what, got, want);
        ++failures;
    }
}

static int removeEntry(const char* path, const struct stat* info, int flag, struct FTW* walk) {
    (void)info;
    (void)flag;
    (void)walk;
    return remove(path);
}

int main(void) {
    char directory[] = "/tmp/warden-c-test-XXXXXX";
    if (!mkdtemp(directory) || chdir(directory) != 0) {
        return 2;
    }
    setenv("WINDIR", directory, 1);
    /* Without a display wardmk2 makes the table set in the system directory and ends at once. */
    char command[4096];
    snprintf(command, sizeof command,
             "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '%s' >/dev/null 2>&1",
             WARDMK2_PROGRAM);
    if (system(command) != 0) {
        fprintf(stderr, "wardmk2 could not make the table set\n");
        return 2;
    }

    expectNumber("WD_WARDENVERSION", WD_WARDENVERSION(), 20);
    expectNumber("WD_CURRENTLEVEL", WD_CURRENTLEVEL(7), 0);
    expectText("WD_CURRENTNAME", WD_CURRENTNAME(7), "");
    expectText("WD_CURRENTLOGIN", WD_CURRENTLOGIN(7), "        ");
    expectNumber("WD_LOGOUT", WD_LOGOUT(7), 1);
    expectNumber("WD_ALLOWED without session", WD_ALLOWED("INVOICES", 7, 0), 0);
    expectNumber("WD_CURRENTWORKGROUP", WD_CURRENTWORKGROUP(7), 0);
    WD_COPYACCESS(7, 2, 1);
    WD_SETLOGO("/logos/acme.png");
    WD_SETDEFAULTFONT(NULL, 12, WD_OMITTED, WD_OMITTED);
    WD_SETDEFAULTFONT("Arial", WD_OMITTED, 0, WD_FONT_BOLD | WD_FONT_ITALIC);
    WD_SECURITY(7, 9);
    WD_SECURITY(7, WD_SECURITY_EVENTS_ON);
    WD_SECURITY(7, WD_SECURITY_EVENTS_OFF);

    const char* scrambled = WD_CRYPT("abc", -1);
    char copy[257];
    memcpy(copy, scrambled, 257);
    expectNumber("WD_CRYPT terminator", copy[256], 0);
    expectNumber("WD_CRYPT keeps the blanks after the group", memcmp(copy + 4, "    ", 4), 0);
    expectNumber("WD_CRYPT changes the group", memcmp(copy, "abc ", 4) != 0, 1);
    const char* back = WD_CRYPT(copy, 256);
    expectNumber("WD_CRYPT twice", memcmp(back, "abc ", 4), 0);
    const char* blank = WD_CRYPT(NULL, -1);
    expectNumber("WD_CRYPT(NULL)", (long)strspn(blank, " "), 256);

    /* Without a session there is nobody to log in automatically: a blank token. */
    expectText("WD_RUN without session", WD_RUN(7), "");

    WD_SETLANGUAGE("French.Irf");

    /* The idle lock armed, from the setting (none here: off), cut to a day, and off. Nothing
     * here waits for the user, so it never comes up. */
    WD_IDLELOCK(7, 5);
    WD_IDLELOCK(7, WD_OMITTED);
    WD_IDLELOCK(7, 100000);
    WD_IDLELOCK(7, -1);
    WD_IDLELOCK(7, 0);

    /* Without a session nobody is a supervisor: the access grid returns at once, unseen. */
    WD_SETACCESS(7, "INVOICES", "Add|Edit");
    WD_SETACCESS(7, NULL, NULL);

    /* The settings were read long ago, so naming a settings file now changes nothing; the
     * number says so, and reading it or its text leaves it. */
    WD_SETINI("Warden.Ini");
    expectNumber("WD_SETINI too late", WD_LASTERROR(), WD_ERR_SETINI_TOO_LATE);
    expectNumber("WD_LASTERROR read again", WD_LASTERROR(), WD_ERR_SETINI_TOO_LATE);
    expectText("WD_ERRORTEXT of it", WD_ERRORTEXT(WD_LASTERROR()),
               "WD_SETINI came after the settings were read; it changed nothing");
    expectNumber("WD_ERRORTEXT leaves the number", WD_LASTERROR(), WD_ERR_SETINI_TOO_LATE);
    expectText("WD_ERRORTEXT of a driver's number", WD_ERRORTEXT(WD_ERR_FILE_LOCKED),
               "File Is Locked");
    expectText("WD_ERRORTEXT of 0", WD_ERRORTEXT(0), "No error");
    expectText("WD_ERRORTEXT of an unknown number", WD_ERRORTEXT(-7), "Unknown error");
    /* The next export that does not fail sets it back to 0. */
    expectNumber("WD_LOGOUT", WD_LOGOUT(7), 1);
    expectNumber("WD_LASTERROR after a call that did not fail", WD_LASTERROR(), 0);
    /* Nor can anybody see the security policy: the restricted-access message, which a UI script
     * answers (it serves every later box and window), and no window. */
    FILE* script = fopen("policy.script", "w");
    if (!script || fputs("answer OK \"has been restricted\"\n", script) < 0 ||
        fclose(script) != 0) {
        return 2;
    }
    setenv("WARDEN_UI_SCRIPT", "policy.script", 1);
    WD_SECURITYPOLICY(7);

    nftw(directory, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    if (failures == 0) {
        printf("1 passed, 0 failed\n");
    }
    return failures == 0 ? 0 : 1;
}
