// The texts the libraries look up; see library_texts.h.
#include "intl/tool/library_texts.h"

#include "runtime/text/text.h"

namespace warden::lingo::tool {
namespace {

// The button captions of the runtime's list (OK is item 1, Cancel item 7) and of the library's
// own list (Select 1, Insert 2, Delete 3, Print 4, Change 5).
constexpr std::string_view kCaptionList = "ClaEnv";
// One entry holds all the captions as a comma-separated list, so a caption from it needs an item
// number as well as the key.
constexpr std::string_view kCaptionKey = "CLABUTTON";
// Serves as both section and key, because the library's own list is stored under an entry named
// like its section.
constexpr std::string_view kButtonList = "Button";

}  // namespace

// A group holds captions that are on view together, and checkAccessLetters compares letters only
// within a group. A caption left out of its group is not compared, so a clash with it goes
// unnoticed; one put in the wrong group brings false errors.
const std::vector<CaptionGroup>& libraryCaptionGroups() {
    // Each caption gives the control named in findings, the section and key of its text, the item
    // (0 for the whole text) and the default. Control and key can differ, as "?Level" and "level"
    // do. Captions whose default has no access letter are listed as well, since a translation may
    // add one. The list is built on the first call and lives until the program ends, so the views
    // that callers take of its strings stay valid.
    static const std::vector<CaptionGroup> groups{
        {"WD_ABOUT$WINDOW", {{"?Ok", "wd_About", "?Ok", 0, "&OK"}}},
        {"WD_OPERATORFORM$FORMWINDOW",
         {{"?pFirstName", "wd_operatorform", "?pFirstName", 0, "&First Name"},
          {"?pSurname", "wd_operatorform", "?pSurname", 0, "&Surname"},
          {"?pLogin", "wd_operatorform", "?pLogin", 0, "&Login "},
          {"?Level", "wd_operatorform", "level", 0, "Le&vel"},
          {"?Supervisor", "wd_operatorform", "?Supervisor", 0, "Supervisor "},
          {"?Operator", "wd_operatorform", "?Operator", 0, "Operator"},
          {"?NoAccess", "wd_operatorform", "?NoAccess", 0, "No Access"},
          {"?pInitialAccess", "wd_operatorform", "?pInitialAccess", 0, "&Default Access"},
          {"?pWorkGroup", "wd_operatorform", "?pWorkGroup", 0, "&Workgroup"},
          {"?Ok", "wd_operatorform", "?OK", 0, "&OK"},
          {"?Cancel", "wd_operatorform", "?Cancel", 0, "&Cancel"}}},
        {"WD_PICKOPERATOR$WINDOW",
         {{"?Select", kButtonList, kButtonList, 1, "&Select"},
          {"?Cancel", kCaptionList, kCaptionKey, 7, "Cancel"}}},
        {"WD_LOCKSCREEN$WINDOW",
         {{"?pCurrentLogin", "wd_LockScreen", "?pCurrentLogin", 0, "Current Login"},
          {"?pPassword", "wd_LockScreen", "?pPassword", 0, "Password"},
          {"?Ok", "wd_LockScreen", "?Ok", 0, "&OK"}}},
        {"WD_CHANGEPASSWORD$WINDOW",
         {{"?Ok", kCaptionList, kCaptionKey, 1, "OK"},
          {"?pOldPassword", "wd_changepassword", "?pOldPassword", 0, "Old password"},
          {"?Cancel", kCaptionList, kCaptionKey, 7, "Cancel"},
          {"?pNewPassword", "wd_changepassword", "?pNewPassword", 0, "New password"},
          {"?pNewPasswordAgain", "wd_changepassword", "?pNewPasswordAgain", 0,
           "New password again"}}},
        {"WD_CHANGELOGIN$WINDOW",
         {{"?pLogin", "wd_ChangeLogin", "?pLogin", 0, "Login"},
          {"?pPassword", "wd_ChangeLogin", "?pPassword", 0, "Password"},
          {"?Ok", kCaptionList, kCaptionKey, 1, "OK"}}},
        {"WD_LOGIN$WINDOW",
         {{"?pLogin", "wd_LoginText", "?pLogin", 0, "Login"},
          {"?pPassword", "wd_LoginText", "?pPassword", 0, "Password"},
          {"?Ok", kCaptionList, kCaptionKey, 1, "OK"},
          {"?Cancel", kCaptionList, kCaptionKey, 7, "Cancel"}}},
        {"WD_OPERATORBROWSE$BROWSEWINDOW",
         {{"?Insert", kButtonList, kButtonList, 2, "&Insert"},
          {"?Change", kButtonList, kButtonList, 5, "&Change"},
          {"?Delete", kButtonList, kButtonList, 3, "&Delete"},
          {"?Close", "wd_operatorbrowse", "?Close", 0, "C&lose"}}},
        {"the user browse's context menu",
         {{"Insert", "wd_operatorbrowse", "MenuInsert", 0, "&Insert"},
          {"Change", "wd_operatorbrowse", "MenuChange", 0, "&Change"},
          {"Delete", "wd_operatorbrowse", "MenuDelete", 0, "&Delete"},
          {"Select", "wd_operatorbrowse", "MenuSelect", 0, "&Select"}}},
        {"WD_SETACCESS$WINDOW", {{"?Ok", "wd_SetAccess", "?Ok", 0, "&OK"}}},
    };
    // The context menu is a group apart from the browse window's buttons, so "&Insert" in the menu
    // and "&Insert" on the button do not count as a clash.
    return groups;
}

// Wider than the caption groups: it also names window titles, list texts and messages, which have
// no part in the access letter check. A key that a window begins to look up must be added here, or
// checkUnusedKeys warns about translations that are in use. A new caption with an entry of its own
// belongs in both lists.
const std::vector<LibrarySection>& librarySections() {
    // Each entry gives the section, its keys and, where set, the hostKeys mark. "Warn" has an
    // empty key list and needs the mark: without it, every key found in that section would be
    // reported as unused.
    static const std::vector<LibrarySection> sections{
        {"Messages",
         {"NoFile", "InvalidPIN", "NoUsersExistGrant", "NoUsersExistAdd", "InvalidLogin",
          "AccessRestricted", "InvalidPassword", "BadOldPassword", "PasswordsMustMatch",
          "CantBeBlank", "CantDeleteLast", "WorkgroupRange", "UnusableKey", "SecurityCaption",
          "ErrorCaption", "ConfirmDelete", "ConfirmDeleteCaption", "CantDeleteLastOther"}},
        {kCaptionList,
         {kCaptionKey, "CLAMONTH", "CLAMON", "CLAAMPM", "CLACOLSEQ", "CLACASE", "CLADIGRAPH"}},
        {kButtonList, {kButtonList}},
        {"Warn", {}, true},
        {"wd_About", {"window", "?Product", "?Version", "?Ok"}},
        {"wd_LoginText", {"window", "?pLogin", "?pPassword"}},
        {"wd_LockScreen", {"window", "?pCurrentLogin", "?pPassword", "?Ok"}},
        {"wd_ChangeLogin", {"window", "?pLogin", "?pPassword"}},
        {"wd_changepassword", {"window", "?pOldPassword", "?pNewPassword", "?pNewPasswordAgain"}},
        {"wd_operatorform",
         {"window", "?pFirstName", "?pSurname", "?pLogin", "?String1", "?String2", "level",
          "?Supervisor", "?Operator", "?Inquirer", "?NoAccess", "?pInitialAccess", "?pWorkGroup",
          "?OK", "?Cancel", "Adding", "Changing", "DefaultAllAccess", "DefaultNoAccess"}},
        {"wd_operatorbrowse",
         {"window", "?ListMsg", "?ListFormat1", "?ListFormat2", "?ListFormat3", "?ListFormat4",
          "?ListFormat5", "?Close", "Supervisor", "Operator", "Inquirer", "NoAccess", "MenuInsert",
          "MenuChange", "MenuDelete", "MenuSelect"}},
        {"wd_PickOperator", {"window", "?ListMsg", "?ListFormat1", "?ListFormat2", "?String1"}},
        {"wd_SetAccess",
         {"window", "?ListMsg", "?ListFormat1", "?ListFormat2", "?ListFormat3", "?ListFormat4",
          "?ListFormat5", "?ListFormat6", "?ListFormat7", "?ListFormat8", "?ListFormat9",
          "?ListFormat10", "?Ok", "Yes", "No"}},
    };
    return sections;
}

// Finds "WD_ABOUT" as well as "wd_About", because files may spell a section in either case. Null
// is an ordinary answer, meaning that the section is not one of the libraries' own, and the caller
// must test for it before using the keys.
const LibrarySection* librarySection(std::string_view name) {
    for (const LibrarySection& section : librarySections()) {
        if (runtime::equalsIgnoringAsciiCase(section.name, name)) {
            // The pointer leads into the static list, which does not change after it is built, so
            // it stays valid and the caller must not free it.
            return &section;
        }
    }
    return nullptr;
}

}  // namespace warden::lingo::tool
