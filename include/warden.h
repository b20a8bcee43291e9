/* libwarden.so: logins, access rights per window, screen lock, password and session changes,
 * user and rights maintenance, and an audit trail for desktop database applications.
 *
 * Texts are code page 1252, NUL-terminated. A returned const char* points into a library-owned,
 * per-thread buffer, valid until the same export is called again on that thread. NULL text
 * arguments mean "omitted". WD_OMITTED stands for an omitted number. */
#ifndef WARDEN_H
#define WARDEN_H

#include <stdint.h>

#define WD_OMITTED INT32_MIN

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

#ifdef __cplusplus
}
#endif

#endif /* WARDEN_H */
