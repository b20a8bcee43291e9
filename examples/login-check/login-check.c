/* login-check: logs a user in to a security area with the login and password given, without
 * showing the login window, and says whether he may use a part of the program.
 *
 *   login-check AREA LOGIN PASSWORD PROCEDURE
 *
 * Run it in the directory of the application's Warden.Ini (which names the table set). Ends
 * with 0 when the user may use PROCEDURE, 1 when he may not, 2 when the login failed and 64 on
 * wrong usage. */
#include <warden.h>

#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s AREA LOGIN PASSWORD PROCEDURE\n", argv[0]);
        return 64;
    }
    const char* area = argv[1];
    const char* procedure = argv[4];

    /* GIVEN: use these credentials; NO_WINDOW: a failed attempt ends the login instead of
     * showing the login window. */
    const int32_t app = WD_LOGINTEXT(area, argv[2], argv[3], WD_LOGIN_GIVEN | WD_LOGIN_NO_WINDOW);
    if (app == 0) {
        /* WD_LASTERROR says why: a wrong login or password (without saying which), a table set
         * that cannot be read, ... */
        fprintf(stderr, "login-check: the login to %s failed: %s\n", area,
                WD_ERRORTEXT(WD_LASTERROR()));
        return 2;
    }

    const int32_t rights = WD_ALLOWED(procedure, app, 0);
    const int may_use = (rights & WD_MAY_USE) != 0;
    printf("%s (level %d) %s %s (rights %d)\n", WD_CURRENTLOGIN(app), (int)WD_CURRENTLEVEL(app),
           may_use ? "may use" : "may not use", procedure, (int)rights);
    WD_LOGOUT(app);
    return may_use ? 0 : 1;
}
