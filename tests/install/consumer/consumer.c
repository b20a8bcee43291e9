/* A host application built against the installed headers and libraries only. */
#include <lingo.h>
#include <warden.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    if (strcmp(INTLUPPER("host"), "HOST") != 0 || WD_WARDENVERSION() != 20) {
        fprintf(stderr, "the installed libraries answer wrongly\n");
        return 1;
    }
    printf("1 passed, 0 failed\n");
    return 0;
}
