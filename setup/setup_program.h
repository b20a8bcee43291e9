// The setup program: creates the security table set in the directory the configuration names
// (entry "path" of the Warden.Ini given with --ini, else of the one WARDEN_INI names, else of the
// current directory's, or WIN.INI, or the system directory), says which directory it used and which
// tables it created or found, then shows its window "WardMk" until the user presses Ok. It writes
// no records: the tables are created empty, and a table set that exists already is opened and
// closed unchanged.
//
// Failures are those of the store's table opening: their message is shown and the fatal ones
// end the program before the window appears. A --ini or WARDEN_INI file that cannot be read ends
// the run before anything is touched.
#pragma once

#include <iosfwd>
#include <string_view>

#include "runtime/windows/window_definition.h"
#include "setup/setup_arguments.h"

namespace warden::setup {

inline constexpr std::string_view kWindowTitle = "WardMk";
inline constexpr std::string_view kDoneText = "Security Access Files Created";
// The name under which the window layer finds the product logo as a built-in picture.
inline constexpr std::string_view kLogoImageName = "~LOGO.BMP";

// The window "WardMk": the text, the logo and the button "?Ok" that closes it.
runtime::WindowDefinition setupWindow();

// Runs the program: reports the directory on `out`, opens or creates every table (access,
// audit, names, operators, then the ticket table) and reports each, shows the window until it
// closes, and releases the tables in the same order. Returns the exit status: 0, or 1 after
// saying on `err` why the --ini or WARDEN_INI file cannot be read.
int runSetup(const SetupOptions& options, std::ostream& out, std::ostream& err);

}  // namespace warden::setup
