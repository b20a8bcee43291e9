/* A host that only looks texts up, formats dates and numbers and asks the security library
 * questions that open no window loads no Qt library, even with a display: after a few such
 * calls through both public libraries, /proc/self/maps holds neither Qt nor the Qt module. */
#define _POSIX_C_SOURCE 200809L
#include <lingo.h>
#include <warden.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
    if (getenv("QT_QPA_PLATFORM") == NULL || getenv("QT_QPA_PLATFORM")[0] == '\0') {
        fprintf(stderr, "the test needs QT_QPA_PLATFORM set, as a display would be\n");
        return 2;
    }
    const int32_t date = LINGO_DATE(1997, 1, 5);
    int answered = strcmp(GETTEXT("NoFile", "No file", "Messages", LINGO_PROJECT_LANGUAGE, 0, 0),
                          "No file") == 0;
    answered &= strcmp(LONGDATE(date, NULL, NULL, 0), "Sunday, January 5, 1997") == 0;
    answered &= NUMBERPIC(9, 2, NULL, 0)[0] == '@';
    answered &= strcmp(INTLUPPER("abc"), "ABC") == 0;
    answered &= strcmp(CONVERTPIC("@D2", 0), "@D2") == 0;
    answered &= WD_WARDENVERSION() == 20 && WD_CURRENTLEVEL(7) == WD_NO_ACCESS;
    if (!answered) {
        fprintf(stderr, "the libraries answered wrongly\n");
        return 1;
    }

    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps == NULL) {
        return 2;
    }
    char line[4096];
    int qt = 0;
    while (fgets(line, sizeof line, maps) != NULL) {
        if (strstr(line, "libQt6") != NULL || strstr(line, "libwarden-qt") != NULL) {
            fprintf(stderr, "mapped without a window: %s", line);
            qt = 1;
        }
    }
    fclose(maps);
    if (qt) {
        return 1;
    }
    printf("1 passed, 0 failed\n");
    return 0;
}
