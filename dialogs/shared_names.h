// Names that several windows of the library share: the list, OK and Cancel controls, the
// controls every login-like window has (docs/windows.md lists them per window), and the
// message that refuses a login.
#pragma once

#include <string_view>

namespace warden::dialogs {

inline constexpr std::string_view kListControl = "?List";
inline constexpr std::string_view kPromptLoginControl = "?pLogin";
inline constexpr std::string_view kLoginControl = "?Login";
inline constexpr std::string_view kPromptPasswordControl = "?pPassword";
inline constexpr std::string_view kPasswordControl = "?Password";
inline constexpr std::string_view kOkControl = "?Ok";
inline constexpr std::string_view kCancelControl = "?Cancel";

// Section "Messages": a login or password that is wrong (which of the two is not told).
inline constexpr std::string_view kInvalidLoginKey = "InvalidLogin";
inline constexpr std::string_view kInvalidLoginDefault = "Invalid Login";

}  // namespace warden::dialogs
