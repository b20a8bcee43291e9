// Who runs a command that changes the table set, and whether he may; see authority.h.
#include "admin/authority.h"

#include <fcntl.h>
#include <pwd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/text/text.h"
#include "security/authority.h"
#include "security/credentials.h"
#include "security/login_check.h"
#include "security/password_verifier.h"
#include "security/scrambler.h"

namespace warden::admin {
namespace {

using store::SecurityTable;

// The longest line a password or a login may take.
constexpr std::size_t kLongestLine = 1024;

// Reads one line from `fd` without its line end; false at once at the end of input.
bool readLine(int fd, std::string& line) {
    line.clear();
    // The loop appends at most 1025 characters, which is exactly the room reserved here, so the
    // string never has to grow. Raising the loop's limit without raising this one would bring
    // reallocation back.
    line.reserve(kLongestLine + 1);  // never moved: no copy of a secret is left behind
    char c = 0;
    bool any = false;
    while (line.size() <= kLongestLine) {
        // One byte per call, so nothing after the line end is consumed. A second secret can then
        // be read from the same descriptor as its next line.
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A read error ends the line just as the end of input does: what has arrived so far counts
        // as a line, so a last line without a line end is accepted. An empty line is accepted too,
        // since its line end sets `any`.
        if (got <= 0) {
            return any;
        }
        any = true;
        if (c == '\n') {
            return true;
        }
        line += c;
    }
    // Reached only with 1025 characters and no line end; a line of exactly 1024 still finds its
    // line end in the loop. The rest of an overlong line stays unread.
    security::wipe(line);
    return false;
}

// Lets a secret file with CR LF line ends give the same password as one with LF. Just one trailing
// carriage return goes; other blanks belong to the password.
std::string stripCarriageReturn(std::string line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Asks on the controlling terminal; without `echo` the typed text is not shown.
std::optional<std::string> askTerminal(const std::string& prompt, bool echo) {
    // Opened by name instead of using standard input, so the question still reaches the user when
    // input or output is redirected.
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        return std::nullopt;
    }
    termios saved{};
    const bool quiet = !echo && ::tcgetattr(tty, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // With ECHO off the user's Enter would not show either; ECHONL still echoes the line end,
        // so later output starts on a fresh line.
        silent.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &silent);
    }
    [[maybe_unused]] const ssize_t shown = ::write(tty, prompt.data(), prompt.size());
    std::string line;
    const bool read = readLine(tty, line);
    // The old settings are put back before the result is looked at, so a failed read leaves the
    // terminal echoing again as well.
    if (quiet) {
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    }
    ::close(tty);
    if (!read) {
        return std::nullopt;
    }
    return stripCarriageReturn(std::move(line));
}

std::string administratorName(AdminSession& session) {
    if (tables::isServerLocation(session.directory())) {
        return "owner role";
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also answers 0 when the user has no entry, and then leaves `found` null, so both
    // are tested. The effective user is asked for, and a user without an entry is named by number,
    // such as "uid 1005".
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        return found->pw_name;
    }
    return "uid " + std::to_string(geteuid());
}

std::string describe(const Requirement& requirement) {
    return requirement.what.empty() ? std::string("do this") : requirement.what;
}

}  // namespace

std::string readSecret(AdminSession& session, std::optional<int> fd, const std::string& prompt) {
    // A given descriptor is final: if it yields no line the call fails and does not turn to the
    // terminal, so a script never hangs on a prompt.
    if (fd) {
        std::string line;
        if (!readLine(*fd, line)) {
            throw ToolFailure("no password could be read from file descriptor " +
                              std::to_string(*fd));
        }
        return stripCarriageReturn(std::move(line));
    }
    if (auto typed = askTerminal(prompt, false)) {
        return std::move(*typed);
    }
    (void)session;
    throw ToolFailure(
        "there is no terminal to ask for the password on: give it through "
        "--password-fd N");
}

// Settles the administrator's case first, then gathers login and password, has the password
// checked like a login, and only then weighs the requirement against the stored levels. Every
// refusal is thrown, so an Actor returned has passed all of it.
Actor authorize(AdminSession& session, const Requirement& requirement) {
    const Invocation& invocation = session.invocation();
    const bool named = invocation.has("--as");
    // Giving --as makes even the owner prove himself as a Supervisor, except where the
    // administrator alone may act. Someone who is not the administrator falls through to the
    // Supervisor's login unless administratorAlone is set.
    if (requirement.administratorAlone ||
        ((requirement.wholeSet || requirement.someArea) && !named)) {
        if (session.administrator()) {
            return Actor{true, store::kNoOperator, administratorName(session), {}, true};
        }
        if (requirement.administratorAlone) {
            throw ToolFailure(
                "only the table set's administrator (the owner of its files, or of "
                "its schema on a database server) may " +
                describe(requirement));
        }
    }
    std::optional<int> fd;
    if (const auto given = invocation.value("--password-fd")) {
        const auto number = parseNumber(*given);
        // The range is tested on the 64-bit number, before the cast to int could change it.
        if (!number || *number < 0 || *number > 1024) {
            throw UsageFailure("--password-fd needs a file descriptor number");
        }
        fd = static_cast<int>(*number);
    }
    std::string login;
    if (const auto given = invocation.value("--as")) {
        login = *given;
    } else if (auto typed = askTerminal("Supervisor login: ", true)) {
        login = std::move(*typed);
    } else {
        throw ToolFailure("this needs a Supervisor: give his login with --as LOGIN");
    }
    login = std::string(runtime::trim(login));
    std::string password = readSecret(session, fd, "Password for " + login + ": ");

    security::SecurityCore& core = session.core();
    security::LibraryState& library = session.library();
    const security::PasswordRules rules =
        session.read(core.policy().rules(), SecurityTable::Policy);
    const security::AreaLevels levels =
        session.read(security::storedLevels(library), SecurityTable::Access);
    const bool found =
        session.read(security::findOperatorByLogin(library, login), SecurityTable::Operators);
    tables::Record& record = session.table(SecurityTable::Operators).record();
    // An unknown login is not refused here: it goes on with kNoOperator and no verifier through
    // the same check as a wrong password. The fields are copied out now, and the record is not
    // used again below.
    const std::int16_t op = found ? record.int16("NUMBER") : store::kNoOperator;
    const std::optional<std::string> verifier =
        found ? std::optional<std::string>(record.text("PASSWORD")) : std::nullopt;
    const std::string storedLogin = found ? record.text("LOGIN") : std::string{};
    // The attempt is counted, and recorded by the account audit of the area the command is
    // about, else of the first area in which the login has a level, as a login there would be.
    std::int32_t app = requirement.areas.empty() ? 0 : *requirement.areas.begin();
    // An area from the requirement wins: with areas 4 and 9 the sorted set gives 4 and this loop
    // changes nothing. Without one, the first area found with a level sticks, because `app` is
    // then no longer 0. It stays 0 if the login has no level anywhere.
    for (const auto& [area, holders] : levels.areas) {
        const auto own = holders.find(op);
        if (app == 0 && own != holders.end() && own->second != store::kNoAccess) {
            app = area;
        }
    }
    // This login session lasts only for the check and is removed right after it, before any of the
    // refusals below can leave the function.
    core.sessions().startLogin(app, 0);
    if (app != 0) {
        core.sessions().setAreaAudit(
            app, session.read(core.policy().areaAudit(app), SecurityTable::Policy));
    }
    const security::PasswordCheck check =
        security::checkTypedPassword(core, app, rules, login, op, verifier, password, 0);
    security::wipe(password);
    core.sessions().remove(app);
    // A table that failed during the check is reported as such, apart from a password that was not
    // proved.
    if (check.failed()) {
        session.failOn(check.failedTable, "read", check.error);
    }
    // One message covers all three causes, so the answer does not tell whether the login exists.
    if (!check.proved) {
        throw ToolFailure("the login or the password is wrong, or the login is locked for now");
    }
    // Asked only after the password is proved, so the state of an account is shown to nobody else.
    const security::DueState due =
        session.read(core.credentials().due(rules, op), SecurityTable::Credentials);
    if (due.due == security::PasswordDue::Expired ||
        due.due == security::PasswordDue::FirstPassword ||
        due.due == security::PasswordDue::Reset) {
        throw ToolFailure("the password of " + login +
                          " must be changed first: log in to a program of the table set");
    }
    // Each part of the requirement that is set can only turn this to false, so all of them must
    // hold together. A requirement with nothing set asks for no more than a proved login.
    bool may = true;
    for (const std::int32_t area : requirement.areas) {
        const auto holders = levels.areas.find(area);
        may = may && holders != levels.areas.end() && holders->second.contains(op) &&
              holders->second.at(op) == store::kSupervisor;
    }
    // Collected over all areas, not just the required ones, because the caller gets the set in the
    // Actor. A Supervisor of areas 2 and 5 with a lower level in 7 yields 2 and 5.
    std::set<std::int32_t> supervised;
    for (const auto& [area, holders] : levels.areas) {
        const auto own = holders.find(op);
        if (own != holders.end() && own->second == store::kSupervisor) {
            supervised.insert(area);
        }
    }
    if (requirement.user) {
        // A user without a level anywhere is still a Supervisor's to change, not anybody's.
        may = may && !supervised.empty() &&
              security::supervisesEveryAreaOf(levels, op, *requirement.user);
    }
    const bool wholeSet = security::supervisesEveryAreaWithUsers(levels, op);
    if (requirement.wholeSet) {
        may = may && wholeSet;
    }
    if (requirement.someArea) {
        may = may && !supervised.empty();
    }
    if (!may) {
        // The reason follows a fixed order, whole set, user, some area, area, and not the test
        // that failed. With both a user and an area required, the text speaks of the user.
        throw ToolFailure(login + " may not " + describe(requirement) + ": " +
                          (requirement.wholeSet
                               ? "that needs a Supervisor of every area that has users, or the "
                                 "table set's administrator"
                           : requirement.user     ? "that needs a Supervisor of every area the "
                                                    "user belongs to"
                           : requirement.someArea ? "that needs a Supervisor of an area"
                                                  : "that needs a Supervisor of the area"));
    }
    // The name comes from the stored record and not from what was typed, so entries carry the
    // login as the table has it.
    return Actor{
        false, op,
        std::string(runtime::trimRight(security::plainLogin(storedLogin, session.fieldKey()))),
        std::move(supervised), wholeSet};
}

bool recordEntry(AdminSession& session, const Actor& actor, std::int32_t app,
                 const std::string& description, std::int32_t window, std::int16_t action,
                 store::TableError& failure) {
    security::SecurityCore& core = session.core();
    // The audit call below is passed no actor; the session completed here carries him for the
    // length of that call. An administrator has no operator login, so his stays empty and his name
    // goes into the text, as in "wardadm: keys rebuilt: ... (owner role)".
    core.sessions().completeLogin(app, actor.op, actor.administrator ? 0 : store::kSupervisor,
                                  actor.administrator ? std::string{} : actor.login);
    std::string text = std::string(session.tool().name) + ": " + description;
    if (actor.administrator) {
        text += " (" + actor.login + ")";
    }
    // The result is kept until the session is removed, so a failed entry does not leave the
    // session behind.
    const bool added = core.audit().add(app, text, window, action, failure);
    core.sessions().remove(app);
    return added;
}

}  // namespace warden::admin
