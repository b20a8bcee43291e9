/* libwarden.so: logins, access rights per window, screen lock, password and session changes,
 * user and rights maintenance, and an audit trail for desktop database applications.
 *
 * Texts are code page 1252, NUL-terminated. A returned const char* points into a library-owned,
 * per-thread buffer, valid until the same export is called again on that thread. NULL text
 * arguments mean "omitted". WD_OMITTED stands for an omitted number. */
#ifndef WARDEN_H
#define WARDEN_H

#include <stdint.h>

/* The version of this header and of the libwarden.so it came with, which is also the version of
 * the packages that install them. WD_WARDENVERSION() answers a fixed value of its own
 * (docs/api.md). */
#define WARDEN_VERSION_MAJOR 2
#define WARDEN_VERSION_MINOR 0
#define WARDEN_VERSION_PATCH 0
#define WARDEN_VERSION_STRING "2.0.0"

#define WD_OMITTED INT32_MIN

/* Login options of WD_LOGINTEXT and WD_LOGINOPT, a sum of these (other bits have no effect):
 * OPEN_AREA (or OPEN_AREA_ALT, which acts alike): when no user of the area has a level, return
 * WD_OPEN_AREA at once;
 * CASE_BLIND_PASSWORDS: passwords are compared in upper case (also by the password dialogs);
 * THREE_ATTEMPTS: the third failed attempt ends the login;
 * FROM_COMMAND_LINE: log in from the " AL=" token that WD_RUN made for this program;
 * GIVEN: use the login and password arguments, without asking;
 * NO_WINDOW: an automatic attempt (FROM_COMMAND_LINE or GIVEN) that fails ends the login instead
 * of showing the login window. */
#define WD_LOGIN_OPEN_AREA 0x0001
#define WD_LOGIN_OPEN_AREA_ALT 0x0004
#define WD_LOGIN_CASE_BLIND_PASSWORDS 0x0020
#define WD_LOGIN_THREE_ATTEMPTS 0x0040
#define WD_LOGIN_FROM_COMMAND_LINE 0x0080
#define WD_LOGIN_GIVEN 0x0100
#define WD_LOGIN_NO_WINDOW 0x0400
/* WD_LOGINTEXT's result for an open area. Trap: 3 is also the number of the third area
 * registered; compare with it only after passing WD_LOGIN_OPEN_AREA (nobody is logged in then). */
#define WD_OPEN_AREA 3

/* Levels of WD_CURRENTLEVEL. */
#define WD_NO_ACCESS 0
#define WD_INQUIRER 1
#define WD_OPERATOR 2
#define WD_SUPERVISOR 3

/* Flags of WD_ALLOWED, and its result: a right set whose bit 0 means "may use". */
#define WD_SUPERVISOR_ONLY 1 /* the procedure is reserved for supervisors */
#define WD_MAY_USE 1
#define WD_ALL_RIGHTS 2147483647

/* Options of WD_SECURITY: the two audit switches (any other option does nothing). Traps: they
 * are values, not bits (EVENTS_ON | EVENTS_OFF is 7, ACTIVITY_ON: it switches the other audit
 * on), so call WD_SECURITY once per switch; and the switches hold for this process only and are
 * not stored: each program switches them on at each start (docs/audit.md). */
#define WD_SECURITY_EVENTS_ON 3 /* refused accesses and changed rights */
#define WD_SECURITY_EVENTS_OFF 4
#define WD_ACTIVITY_ON 7 /* every procedure and administration dialog opened */
#define WD_ACTIVITY_OFF 8

/* Actions of the audit trail's entries (the field ACTION of the table Wrdn\!log; docs/api.md):
 * a refused access, a procedure or dialog opened, a right changed in the access grid, and the
 * automatic-login tickets of one user and machine, or of every one, refused for a minute after
 * too many failed redemptions. */
#define WD_AUDIT_ACCESS_DENIED 4
#define WD_AUDIT_WINDOW_OPENED 5
#define WD_AUDIT_ACCESS_CHANGED 6
#define WD_AUDIT_TICKETS_BLOCKED 7
/* The account audit of an area (WD_SECURITYPOLICY): a login that succeeded or failed, a login
 * locked out or unlocked, a password changed or reset, a user added, changed or deleted, and a
 * change of the security policy. */
#define WD_AUDIT_LOGIN_SUCCEEDED 8
#define WD_AUDIT_LOGIN_FAILED 9
#define WD_AUDIT_ACCOUNT_LOCKED 10
#define WD_AUDIT_ACCOUNT_UNLOCKED 11
#define WD_AUDIT_PASSWORD_CHANGED 12
#define WD_AUDIT_PASSWORD_RESET 13
#define WD_AUDIT_USER_ADDED 14
#define WD_AUDIT_USER_CHANGED 15
#define WD_AUDIT_USER_DELETED 16
#define WD_AUDIT_POLICY_CHANGED 17

/* Style of WD_SETDEFAULTFONT: a weight from 100 (thin) to 900 (black), 0 meaning regular, plus
 * any of the attribute bits. Its colour is 0x00BBGGRR (red in the low byte; 0 is black). */
#define WD_FONT_THIN 100
#define WD_FONT_LIGHT 300
#define WD_FONT_REGULAR 400
#define WD_FONT_MEDIUM 500
#define WD_FONT_BOLD 700
#define WD_FONT_BLACK 900
#define WD_FONT_ITALIC 0x1000
#define WD_FONT_UNDERLINE 0x2000
#define WD_FONT_STRIKEOUT 0x4000

/* Numbers of WD_LASTERROR: why the calling thread's last export failed (0: it did not), with a
 * fixed English text each from WD_ERRORTEXT. First those of the table driver, which the messages
 * about the security table set show too (2 to 91): */
#define WD_ERR_FILE_NOT_FOUND 2
#define WD_ERR_ACCESS_DENIED 5
#define WD_ERR_FILE_LOCKED 32
#define WD_ERR_RECORD_NOT_AVAILABLE 33
#define WD_ERR_RECORD_NOT_FOUND 35
#define WD_ERR_FILE_NOT_OPEN 37
#define WD_ERR_DUPLICATE_KEY 40
#define WD_ERR_INVALID_FILENAME 45
#define WD_ERR_KEYS_NEED_REBUILDING 46
#define WD_ERR_INVALID_RECORD_DECLARATION 47
#define WD_ERR_FILE_ALREADY_OPEN 52
#define WD_ERR_TRANSACTION_ACTIVE 56
#define WD_ERR_RECORD_CHANGED 89
#define WD_ERR_DRIVER_ERROR 90
#define WD_ERR_NO_TRANSACTION 91
/* then the library's own (100 to 109). A login that answers 0 leaves one of these, or a table
 * error; 110 to 129 are the security policy's. */
#define WD_ERR_LOGIN_CANCELLED 100        /* Cancel, Escape, the close box, the session's end */
#define WD_ERR_LOGIN_ATTEMPTS_USED_UP 101 /* the third failed attempt (WD_LOGIN_THREE_ATTEMPTS) */
#define WD_ERR_LOGIN_REFUSED                                                                \
    102                     /* a wrong login or password, a token that logs nobody in, or a \
                             * user with No Access in the area: which of them is not said */
#define WD_ERR_NO_USERS 103 /* nobody may use the area, and no first user was set up */
#define WD_ERR_NO_WINDOW                                                                     \
    104                         /* a window or message was needed and could not be shown: no \
                                 * display and no UI script, or a thread other than the UI one */
#define WD_ERR_PIN_MISSING 105  /* the table set lacks the PIN of WD_USEPIN */
#define WD_ERR_UNUSABLE_KEY 106 /* FieldKey or CryptKey of Warden.Ini is not a key */
#define WD_ERR_SETTINGS_FILE                                                                       \
    107                            /* the Warden.Ini that WD_SETINI or WARDEN_INI names is missing \
                                    * or cannot be read */
#define WD_ERR_SETINI_TOO_LATE 108 /* WD_SETINI after the settings were read: nothing changed */
#define WD_ERR_INTERNAL 109        /* the library failed inside (out of memory, say) */
/* the security policy's (110 to 129) */
#define WD_ERR_LOGIN_LOCKED 110 /* too many failed attempts: the login is locked, or must wait */
#define WD_ERR_PASSWORD_EXPIRED 111 /* a login without window: the password must be changed */
#define WD_ERR_FIRST_PASSWORD 112   /* the same: the first password is still the user's */
#define WD_ERR_PASSWORD_RESET 113   /* the same: a Supervisor reset the password */
#define WD_ERR_PASSWORD_CHANGE_CANCELLED 114 /* the required change of password was cancelled */
#define WD_ERR_AUDIT_NOT_WRITTEN 115 /* an audit entry the area requires could not be written */
#define WD_ERR_NO_POLICY_TABLES 116  /* the table set has no policy tables: run wardmk2 again */

/* The prototypes keep the exact form of the published interface. Trap: WD_LOGINOPT and WD_LOGIN
 * answer 16 bits, so an application number above 32767 does not fit; WD_LOGINTEXT answers 32. */
/* clang-format off */
#ifdef __cplusplus
extern "C" {
#endif

/* login */
int32_t WD_LOGINTEXT(const char *application, const char *login, const char *password, int32_t options);
int16_t WD_LOGINOPT(const char *application, int32_t options);
int16_t WD_LOGIN(void);

/* session queries and settings */
int32_t WD_LOGOUT(int32_t app);
const char *WD_CURRENTLOGIN(int32_t app);
const char *WD_CURRENTNAME(int32_t app);
int32_t WD_CURRENTLEVEL(int32_t app);
int32_t WD_WARDENVERSION(void);
void WD_SETLOGO(const char *file);
void WD_SETDEFAULTFONT(const char *name /* NULL: omitted */, int32_t size, int32_t colour,
                       int32_t style /* WD_OMITTED: omitted */);
const char *WD_RUN(int32_t app);

/* access */
int32_t WD_ALLOWED(const char *procedure, int32_t app, int32_t flags);
void WD_COPYACCESS(int32_t app, int32_t target, int32_t source);
int32_t WD_CURRENTWORKGROUP(int32_t app);

/* audit, scrambling, PIN, language */
void WD_SECURITY(int32_t app, int32_t option);
const char *WD_CRYPT(const char *text, int32_t length /* -1: strlen */); /* 256 bytes, then NUL */
void WD_SETPIN(const char *pin, int32_t value);
void WD_USEPIN(const char *pin, int32_t value);
void WD_SETLANGUAGE(const char *name);

/* dialogs */
void WD_LOCKSCREEN(int32_t app);
void WD_CHANGELOGIN(int32_t app);
void WD_CHANGEPASSWORD(int32_t app);
void WD_OPERATORBROWSE(int32_t app);
void WD_SETACCESS(int32_t app, const char *procedure, const char *columnCodes);
void WD_SECURITYPOLICY(int32_t app);

/* opt-in idle lock (0: off; WD_OMITTED: the IdleLockMinutes setting) */
void WD_IDLELOCK(int32_t app, int32_t minutes);

/* errors for the caller, and the settings file */
int32_t WD_LASTERROR(void);                 /* the calling thread's last export's WD_ERR_..., 0: none */
const char *WD_ERRORTEXT(int32_t number);   /* a fixed English text; never NULL */
void WD_SETINI(const char *path);           /* the Warden.Ini to read, before the first login */

#ifdef __cplusplus
}
#endif
/* clang-format on */

#endif /* WARDEN_H */
