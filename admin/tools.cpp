// The two administration tools; see tools.h.
#include "admin/tools.h"

#include <exception>
#include <functional>
#include <ostream>

#include "admin/commands.h"
#include "admin/invocation.h"
#include "store/standard_message.h"

namespace warden::admin {
namespace {

using Run = std::function<int(AdminSession&)>;

// Ties the description the argument reader matches to the function that runs once the arguments
// have passed. Both sit in one entry, so a command that can be parsed has something to run;
// runTool copies the specs out for readInvocation and comes back to the entry by its name.
struct Command {
    CommandSpec spec;
    Run run;
};

// Options that several commands share are defined once, so their spelling and value name cannot
// drift apart between commands. An empty value name, as --repair, --force and --replace have in
// the table below, goes with an option the help text shows without a value.
const OptionSpec kFormat{"--format", "table|csv|json", false};
const OptionSpec kArea{"--area", "NAME", false};
const OptionSpec kLogin{"--login", "L", false};

// The table is a function-local static: it is built on the first call and lives until the program
// ends, which runTool needs because it keeps a pointer into it. In each spec the first inner list
// holds the options and the second the operands, so "delete-user" takes no option of its own and
// one LOGIN. The help text in kWardadm is written by hand, so a change here needs the same change
// there.
const std::vector<Command>& wardadmCommands() {
    static const std::vector<Command> commands{
        {{"users", {kArea, kFormat}, {}}, listUsers},
        {{"areas", {kFormat}, {}}, listAreas},
        {{"procedures", {kArea, kFormat}, {}}, listProcedures},
        {{"rights",
          {kArea, kLogin, {"--procedure", "P", false}, {"--codes", "CODES", false}, kFormat},
          {}},
         showRights},
        {{"add-user",
          {kArea,
           kLogin,
           {"--first-name", "TEXT", false},
           {"--surname", "TEXT", false},
           {"--level", "LEVEL", false},
           {"--default-access", "all|none|LOGIN", false},
           {"--workgroup", "N", false}},
          {}},
         addUser},
        {{"delete-user", {}, {"LOGIN"}}, deleteUser},
        {{"set-level", {kArea, kLogin, {"--level", "LEVEL", false}}, {}}, setLevel},
        {{"grant", {kArea, kLogin, {"--procedure", "P", false}, {"--rights", "BITS", false}}, {}},
         grantRights},
        {{"unlock", {}, {"LOGIN"}}, unlockUser},
        {{"reset-password", {{"--new-password-fd", "N", false}}, {"LOGIN"}}, resetPassword},
        {{"policy", {kArea, {"--set", "RULE=VALUE", true}, kFormat}, {}}, showOrSetPolicy},
        {{"check", {{"--repair", "", false}, kFormat}, {}}, checkTables},
        {{"export", {{"--force", "", false}}, {"FILE"}}, exportTableSet},
        {{"import", {{"--replace", "", false}}, {"FILE"}}, importTableSet},
    };
    return commands;
}

const OptionSpec kFrom{"--from", "DATE", false};
const OptionSpec kTo{"--to", "DATE", false};

// Built and kept like the table of wardadm. All three commands work without operands: what they
// select comes through options, so the second list of each spec is empty.
const std::vector<Command>& wardlogCommands() {
    static const std::vector<Command> commands{
        {{"list",
          {kFrom,
           kTo,
           {"--login", "L", false},
           kArea,
           {"--action", "NAME|NUMBER", false},
           {"--window", "N", false},
           kFormat},
          {}},
         listEntries},
        {{"report", {{"--by", "login|area|action|day", false}, kFrom, kTo, kArea, kFormat}, {}},
         reportEntries},
        {{"purge", {{"--before", "DATE", false}, kArea}, {}}, purgeEntries},
    };
    return commands;
}

// Turns a command line into an exit status in two stages: the arguments are read against the
// specs, then the chosen command runs in a session. Both tools go through here, so they report
// failures alike and differ just in their description and command table.
int runTool(const runtime::ToolDescription& tool, const std::vector<Command>& commands,
            const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::vector<CommandSpec> specs;
    for (const Command& command : commands) {
        specs.push_back(command.spec);
    }
    Invocation invocation;
    // Wrong arguments end here with the usage, before a session exists, so a mistyped option does
    // not reach the table set.
    try {
        invocation = readInvocation(arguments, specs);
    } catch (const UsageFailure& failure) {
        return runtime::usageError(tool, failure.what(), err);
    }
    // Help and version come before the lookup of the command, so "wardadm --help" needs no
    // command. With both options given, help wins.
    if (invocation.help) {
        runtime::printHelp(tool, out);
        return runtime::kToolDone;
    }
    if (invocation.version) {
        runtime::printVersion(tool, out);
        return runtime::kToolDone;
    }
    // The pointer is used below without a test for null. That rests on readInvocation accepting no
    // command name that is absent from `specs`, unless help or version was asked for. Names must
    // be unique in a table, as the loop runs to its end and a later entry of the same name would
    // win.
    const Command* chosen = nullptr;
    for (const Command& command : commands) {
        if (command.spec.name == invocation.command) {
            chosen = &command;
        }
    }
    // std::exception stands last because handlers are tried in order, and a base class placed
    // higher would take the failures derived from it and lose their own wording. A command may
    // still throw UsageFailure, for instance for options that do not go together, and then ends
    // with the usage like a parse error.
    try {
        // Made inside the try, so a failure while it is set up also becomes an exit status. On an
        // exception it is destroyed before the handler's body runs, so its clean-up precedes the
        // message.
        AdminSession session(tool, invocation, out, err);
        const int status = chosen->run(session);
        out.flush();
        return status;
    } catch (const UsageFailure& failure) {
        return runtime::usageError(tool, failure.what(), err);
    } catch (const ToolFailure& failure) {
        // Rows already printed are pushed out before the message is written; otherwise, with both
        // streams on one terminal, the error could appear ahead of the output that led up to it.
        // The handlers below do the same.
        out.flush();
        err << tool.name << ": " << failure.what() << '\n';
        return runtime::kToolFailed;
    } catch (const store::TableErrorForCaller& failure) {
        out.flush();
        // A table error is worded by store::errorText from the error it carries, not by what().
        err << tool.name << ": table error: " << store::errorText(failure.error()) << '\n';
        return runtime::kToolFailed;
    } catch (const runtime::ErrorForCaller& failure) {
        out.flush();
        err << tool.name << ": " << failure.what() << '\n';
        return runtime::kToolFailed;
    } catch (const std::exception& failure) {
        // Whatever else went wrong ends the command as a failure, never as a crash; what it
        // changed was in a transaction that did not commit.
        out.flush();
        err << tool.name << ": failed: " << failure.what() << '\n';
        return runtime::kToolFailed;
    }
}

}  // namespace

// The name also prefixes the error lines runTool writes. A const object at namespace scope would
// be private to its source file; the extern declaration in tools.h, included above, makes it
// visible to others.
const runtime::ToolDescription kWardadm{
    "wardadm", "wardadm [OPTION...] COMMAND [ARGUMENT...]",
    "Administers the users, rights and security policy of a Warden table set, checks its\n"
    "tables, and exports or imports it whole. The table set is found as the libraries find it:\n"
    "entry \"path\" of section [Warden] in the Warden.Ini that --ini or WARDEN_INI names, else\n"
    "in the current directory's (\"HERE\": that file's directory), else in WIN.INI, else the\n"
    "system directory.\n"
    "\n"
    "Commands that read:\n"
    "  users [--area NAME]            login, names, level, workgroup and lock, per area\n"
    "  areas                          the areas with their numbers\n"
    "  procedures --area NAME         the area's registered procedures with their numbers\n"
    "  rights --area NAME --login L [--procedure P] [--codes A|B|...]\n"
    "                                 the user's effective rights and where they come from\n"
    "  policy [--area NAME]           the security policy (and the area's audit settings)\n"
    "  check                          the driver's whole damage check of every table\n"
    "  export FILE [--force]          the whole table set as one JSON document (mode 0600)\n"
    "\n"
    "Commands that change the table set (they ask for a Supervisor's login and password):\n"
    "  add-user --area NAME --login L --first-name F --surname S [--level LEVEL]\n"
    "           [--default-access all|none|LOGIN] [--workgroup N]\n"
    "  delete-user LOGIN\n"
    "  set-level --area NAME --login L --level supervisor|operator|inquirer|no-access\n"
    "  grant --area NAME --login L --procedure P --rights BITS\n"
    "  unlock LOGIN\n"
    "  reset-password LOGIN [--new-password-fd N]   (without it, one is made and shown once)\n"
    "  policy [--area NAME] --set RULE=VALUE ...\n"
    "  check --repair                 rebuilds damaged keys; needs the table set unused\n"
    "  import FILE [--replace]        in one transaction; --replace a set that holds users\n"
    "\n"
    "Options of every command:\n"
    "  --ini FILE       read FILE instead of the current directory's Warden.Ini\n"
    "  --verbose        say which table set was opened\n"
    "  --as LOGIN       the Supervisor who acts (else asked on the terminal)\n"
    "  --password-fd N  read his password from file descriptor N (else asked without echo)\n"
    "  --format table|csv|json   how the commands that list print\n"
    "  --help, --version\n"
    "\n"
    "A change to one user needs a Supervisor of every area the user belongs to; a change to\n"
    "one area a Supervisor of it; a command on the whole set a Supervisor of every area that\n"
    "has users, or the set's administrator (the owner of its files or of its schema), who\n"
    "needs no password when he gives no --as.\n"
    "\n"
    "Exit status: 0 done, 1 failed (check: damage found), 2 wrong arguments.\n"};

// Repeats by hand the options of wardlogCommands, so the two must be changed together.
const runtime::ToolDescription kWardlog{
    "wardlog", "wardlog [OPTION...] COMMAND [OPTION...]",
    "Reads, reports and purges the audit trail of a Warden table set, found as the libraries\n"
    "find it (see wardadm).\n"
    "\n"
    "  list [--from DATE] [--to DATE] [--login L] [--area NAME] [--action NAME|NUMBER]\n"
    "       [--window N] [--format table|csv|json]\n"
    "                     the entries; dates in the regional pictures in the table, ISO 8601\n"
    "                     (local time) in csv and json\n"
    "  report [--by login|area|action|day] [--from DATE] [--to DATE] [--area NAME]\n"
    "                     counts of the entries\n"
    "  purge --before DATE [--area NAME]\n"
    "                     removes the older entries of the areas the Supervisor who acts\n"
    "                     supervises (of every area for the set's administrator, or for a\n"
    "                     Supervisor of every area that has users); an area whose policy\n"
    "                     requires the audit keeps its entries\n"
    "\n"
    "DATE is YYYY-MM-DD. Options of every command: --ini FILE, --verbose, --as LOGIN,\n"
    "--password-fd N, --help, --version (see wardadm).\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 wrong arguments.\n"};

// Pairs the description with its own table: a mismatch would compile, but show help for commands
// the tool refuses.
int runWardadm(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    return runTool(kWardadm, wardadmCommands(), arguments, out, err);
}

int runWardlog(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    return runTool(kWardlog, wardlogCommands(), arguments, out, err);
}

}  // namespace warden::admin
