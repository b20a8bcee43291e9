// wardadm's commands on users, areas, procedures, rights and the security policy; see
// commands.h. Each change runs in one write transaction together with its audit entry, so that
// it lands whole with its entry or not at all; no window is ever shown.
#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <ostream>

#include "admin/authority.h"
#include "admin/commands.h"
#include "admin/users.h"
#include "runtime/text/text.h"
#include "security/accounts.h"
#include "security/credentials.h"
#include "security/password_verifier.h"
#include "security/scrambler.h"
#include "store/table_opening.h"

namespace warden::admin {

using store::SecurityTable;

OutputFormat formatOf(const AdminSession& session) {
    const auto given = session.invocation().value("--format");
    if (!given) {
        return OutputFormat::Table;
    }
    const auto format = outputFormatNamed(*given);
    if (!format) {
        throw UsageFailure("--format is table, csv or json, not '" + *given + "'");
    }
    return *format;
}

namespace {

// The highest operator number: OPE:NUMBER is 16 bits.
constexpr std::int32_t kLastOperatorNumber = 32767;
// Letters and digits without those that look alike (0 O o, 1 I l), as the reset window makes.
constexpr std::string_view kMadeCharacters =
    "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::size_t kMadePasswordLength = 10;

// The messages the user form shows for the same refusals.
constexpr std::string_view kCantDeleteLastOtherKey = "CantDeleteLastOther";
constexpr std::string_view kCantDeleteLastOtherDefault =
    "You cannot delete the last supervisor of %1 before |deleting all its other users, or "
    "setting their |access to `No Access`.";

// A message of the library's texts as one line for the terminal.
std::string message(AdminSession& session, std::string_view key, std::string_view defaultText,
                    std::string_view first = {}) {
    std::string text = session.library().text(store::kMessagesSection, key, defaultText);
    for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at)) {
        text.replace(at, 2, first);
        at += first.size();
    }
    std::string line;
    for (const char c : text) {
        if (c == '|') {
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else if (c != ' ' || line.empty() || line.back() != ' ') {
            line += c;
        }
    }
    return utf8FromCp1252(line);
}

// The level a --level value names.
std::int32_t levelNamed(std::string_view name) {
    std::string wanted(name);
    for (char& c : wanted) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (wanted == "supervisor") {
        return store::kSupervisor;
    }
    if (wanted == "operator") {
        return store::kOperator;
    }
    if (wanted == "inquirer") {
        return store::kInquirer;
    }
    if (wanted == "no-access" || wanted == "none") {
        return store::kNoAccess;
    }
    throw UsageFailure("--level is supervisor, operator, inquirer or no-access, not '" +
                       std::string(name) + "'");
}

// A name field as code page 1252, at most `width` bytes.
std::string storedText(const std::string& utf8, std::size_t width, std::string_view what) {
    const auto text = cp1252FromUtf8(utf8);
    if (!text || text->size() > width) {
        throw UsageFailure(std::string(what) + " takes at most " + std::to_string(width) +
                           " characters of code page 1252");
    }
    return *text;
}

// ACC:ACCESS of (app, op, slot), written over the record there or added: inside the caller's
// write transaction. False with the failure.
bool putAccess(AdminSession& session, std::int32_t app, std::int16_t op, std::int32_t slot,
               std::int32_t value, store::TableError& failure) {
    tables::Table& access = session.table(SecurityTable::Access);
    tables::Record& record = access.record();
    record.clear();
    record.setInt16("APPLICATION", static_cast<std::int16_t>(app));
    record.setInt16("OPERATOR", op);
    record.setInt16("HASHNUMBER", static_cast<std::int16_t>(slot));
    const int found = access.get("KEY");
    int error = tables::kNoError;
    if (found == tables::kNoError) {
        record.setInt32("ACCESS", value);
        error = access.put();
    } else if (found == tables::kRecordNotFound) {
        record.setInt16("APPLICATION", static_cast<std::int16_t>(app));
        record.setInt16("OPERATOR", op);
        record.setInt16("HASHNUMBER", static_cast<std::int16_t>(slot));
        record.setInt32("ACCESS", value);
        error = access.add();
    } else {
        error = found;
    }
    if (error != tables::kNoError) {
        failure = store::lastErrorOf(access);
        return false;
    }
    return true;
}

// Runs `body` in one write transaction of the table set; a ToolFailure naming `which` when
// anything in it fails (then nothing of it is kept).
void inTransaction(AdminSession& session, SecurityTable which, std::string_view doing,
                   const std::function<bool(store::TableError&)>& body) {
    store::TableError failure;
    tables::Table& table = session.table(SecurityTable::Operators);
    const bool done = security::inWriteTransaction(table, [&] { return body(failure); });
    if (!done) {
        if (failure.number == tables::kNoError) {
            failure = store::lastErrorOf(table);
        }
        session.failOn(which, doing, failure);
    }
}

// The areas an entry about user `op` goes to: those he has a level in, or none (area 0).
std::vector<std::int32_t> entryAreas(const UserBook& book, std::int16_t op) {
    std::vector<std::int32_t> areas = book.areasOf(op);
    if (areas.empty()) {
        areas.push_back(0);
    }
    return areas;
}

bool recordForUser(AdminSession& session, const Actor& actor, const UserBook& book, std::int16_t op,
                   const std::string& text, std::int16_t action, store::TableError& failure) {
    for (const std::int32_t area : entryAreas(book, op)) {
        if (!recordEntry(session, actor, area, text, 0, action, failure)) {
            return false;
        }
    }
    return true;
}

std::string lockText(AdminSession& session, const std::string& login) {
    if (!session.present(SecurityTable::Policy) || !session.present(SecurityTable::LoginFailures)) {
        return {};
    }
    const std::int64_t until =
        session.read(session.core().lockOut().lockedUntil(login), SecurityTable::LoginFailures);
    if (until <= 0) {
        return {};
    }
    const auto instant = static_cast<std::time_t>(until);
    std::tm local{};
    localtime_r(&instant, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string("locked until ") + text;
}

}  // namespace

int listUsers(AdminSession& session) {
    session.open(Access::Read);
    const UserBook book = readUsers(session);
    std::optional<Area> only;
    if (const auto name = session.invocation().value("--area")) {
        only = session.area(*name);
    }
    Listing listing({"AREA", "LOGIN", "FIRST NAME", "SURNAME", "LEVEL", "WORKGROUP", "LOCK"},
                    {"area", "login", "firstName", "surname", "level", "workgroup", "lock"});
    for (const auto& [number, area] : session.areas()) {
        if (only && only->number != number) {
            continue;
        }
        for (const User& user : book.users) {
            const Membership* slots = book.membership(number, user.number);
            if (slots == nullptr || !slots->level) {
                continue;
            }
            listing.add({utf8FromCp1252(area.name), utf8FromCp1252(user.login),
                         utf8FromCp1252(user.firstName), utf8FromCp1252(user.surname),
                         levelText(*slots->level),
                         static_cast<std::int64_t>(slots->workgroup.value_or(0)),
                         lockText(session, user.login)});
        }
    }
    if (!only) {
        // Users with no level in any area still are users of the table set.
        for (const User& user : book.users) {
            bool member = false;
            for (const auto& [number, holders] : book.areas) {
                member = member || holders.contains(user.number);
            }
            if (!member) {
                listing.add({std::string{}, utf8FromCp1252(user.login),
                             utf8FromCp1252(user.firstName), utf8FromCp1252(user.surname),
                             std::string{}, std::int64_t{0}, lockText(session, user.login)});
            }
        }
    }
    listing.print(formatOf(session), session.out());
    return 0;
}

int listAreas(AdminSession& session) {
    session.open(Access::Read);
    const UserBook book = readUsers(session);
    Listing listing({"NUMBER", "AREA", "SUPERVISORS", "USERS"},
                    {"number", "area", "supervisors", "users"});
    for (const auto& [number, area] : session.areas()) {
        listing.add({static_cast<std::int64_t>(number), utf8FromCp1252(area.name),
                     static_cast<std::int64_t>(book.supervisors(number).size()),
                     static_cast<std::int64_t>(book.otherUsers(number).size())});
    }
    listing.print(formatOf(session), session.out());
    return 0;
}

namespace {

// The procedures registered in `area`: number -> name (upper case).
std::map<std::int32_t, std::string> proceduresOf(AdminSession& session, std::int32_t area) {
    std::map<std::int32_t, std::string> found;
    tables::View view(session.table(SecurityTable::Names), "KEY");
    view.record().setInt16("APPNUMBER", static_cast<std::int16_t>(area));
    view.record().setText("NAME", "");
    int error = view.set();
    while (error == tables::kNoError && (error = view.next()) == tables::kNoError &&
           view.record().int16("APPNUMBER") == area) {
        const std::int16_t number = view.record().int16("HASHNUMBER");
        if (number > 0 && !found.contains(number)) {
            found[number] = plainText(view.record().text("NAME"), session.fieldKey());
        }
    }
    if (error != tables::kNoError && error != tables::kRecordNotAvailable) {
        session.failOn(SecurityTable::Names, "read", store::lastErrorOf(view));
    }
    return found;
}

// The column codes --codes gives ("Add|Change|Delete"), by bit.
std::vector<std::string> codesOf(const AdminSession& session) {
    std::vector<std::string> codes;
    if (const auto given = session.invocation().value("--codes")) {
        std::string_view rest = *given;
        while (codes.size() < 8) {
            const std::size_t bar = rest.find('|');
            codes.emplace_back(runtime::trim(rest.substr(0, bar)).substr(0, 6));
            if (bar == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(bar + 1);
        }
    }
    return codes;
}

std::string bitsText(std::int32_t value, const std::vector<std::string>& codes) {
    if (value == store::kAllRights) {
        return "all (0-30)";
    }
    std::string text;
    for (int bit = 0; bit < 31; ++bit) {
        if ((value & (1 << bit)) == 0) {
            continue;
        }
        text += (text.empty() ? "" : ", ") + std::to_string(bit);
        if (static_cast<std::size_t>(bit) < codes.size() && !codes[bit].empty()) {
            text += " " + codes[bit];
        }
    }
    return text.empty() ? "none" : text;
}

// A procedure's rights as WD_ALLOWED would first create them from the default access.
std::int32_t fromDefault(std::optional<std::int32_t> defaultAccess) {
    if (!defaultAccess || *defaultAccess == store::kNoAccess) {
        return 0;
    }
    return *defaultAccess == store::kSupervisor ? store::kAllRights : *defaultAccess;
}

}  // namespace

int listProcedures(AdminSession& session) {
    session.open(Access::Read);
    const Area area = session.area(session.invocation().required("--area"));
    Listing listing({"NUMBER", "PROCEDURE"}, {"number", "procedure"});
    for (const auto& [number, name] : proceduresOf(session, area.number)) {
        listing.add({static_cast<std::int64_t>(number), utf8FromCp1252(name)});
    }
    listing.print(formatOf(session), session.out());
    return 0;
}

int showRights(AdminSession& session) {
    session.open(Access::Read);
    const Invocation& invocation = session.invocation();
    const Area area = session.area(invocation.required("--area"));
    const UserBook book = readUsers(session);
    const User& user = userNamed(book, invocation.required("--login"));
    const std::vector<std::string> codes = codesOf(session);
    const Membership* slots = book.membership(area.number, user.number);
    const bool hasLevel = slots != nullptr && slots->level.has_value();
    const std::int32_t level = hasLevel ? *slots->level : store::kNoAccess;
    const std::optional<std::int32_t> defaultAccess = slots ? slots->defaultAccess : std::nullopt;

    std::map<std::int32_t, std::string> procedures = proceduresOf(session, area.number);
    std::optional<std::string> unregistered;
    if (const auto wanted = invocation.value("--procedure")) {
        const std::string name =
            security::upperCase(*wanted).substr(0, store::kRegisteredNameWidth);
        std::map<std::int32_t, std::string> one;
        for (const auto& [number, registered] : procedures) {
            if (registered == runtime::trimRight(name)) {
                one[number] = registered;
            }
        }
        if (one.empty()) {
            unregistered = std::string(runtime::trimRight(name));
        }
        procedures = std::move(one);
    }

    Listing listing({"PROCEDURE", "NUMBER", "RIGHTS", "BITS", "SOURCE"},
                    {"procedure", "number", "rights", "bits", "source"});
    const auto add = [&](const std::string& name, std::int32_t number, std::int32_t rights,
                         const std::string& source) {
        listing.add({utf8FromCp1252(name), static_cast<std::int64_t>(number),
                     static_cast<std::int64_t>(rights), bitsText(rights, codes), source});
    };
    const std::string defaultText = "the default access of " +
                                    std::to_string(defaultAccess.value_or(0)) +
                                    (defaultAccess ? "" : " (none stored)");
    const auto noLogin = [&]() -> std::optional<std::string> {
        if (!hasLevel) {
            return "no level in " + area.name + ": No Access, cannot log in to it";
        }
        if (level == store::kNoAccess) {
            return "level No Access: cannot log in to " + area.name;
        }
        return std::nullopt;
    }();
    if (unregistered) {
        const std::int32_t rights = noLogin                       ? 0
                                    : level == store::kSupervisor ? store::kAllRights
                                                                  : fromDefault(defaultAccess);
        add(*unregistered, 0, rights,
            noLogin                       ? *noLogin
            : level == store::kSupervisor ? "Supervisor: every right"
                                          : "not registered: WD_ALLOWED would register it and "
                                            "create the rights from " +
                                                defaultText);
    }
    tables::Table& access = session.table(SecurityTable::Access);
    tables::FieldLookup lookup(access, "KEY", {"ACCESS"});
    tables::Record values(access.definition());
    for (const auto& [number, name] : procedures) {
        if (noLogin) {
            add(name, number, 0, *noLogin);
            continue;
        }
        if (level == store::kSupervisor) {
            add(name, number, store::kAllRights, "Supervisor: every right");
            continue;
        }
        values.setInt16("APPLICATION", static_cast<std::int16_t>(area.number));
        values.setInt16("OPERATOR", user.number);
        values.setInt16("HASHNUMBER", static_cast<std::int16_t>(number));
        const int error = lookup.get(values);
        if (error == tables::kNoError) {
            add(name, number, values.int32("ACCESS"), "stored");
        } else if (error == tables::kRecordNotFound) {
            add(name, number, fromDefault(defaultAccess), "would be created from " + defaultText);
        } else {
            session.failOn(SecurityTable::Access, "read", store::lastErrorOf(lookup));
        }
    }
    listing.print(formatOf(session), session.out());
    return 0;
}

int addUser(AdminSession& session) {
    const Invocation& invocation = session.invocation();
    const std::string login = invocation.required("--login");
    const std::string firstName =
        storedText(invocation.required("--first-name"), store::kPersonNameWidth, "--first-name");
    const std::string surname =
        storedText(invocation.required("--surname"), store::kPersonNameWidth, "--surname");
    const std::string plain = storedText(login, store::kLoginWidth, "--login");
    if (runtime::trim(plain).empty() || plain.find(' ') != std::string::npos) {
        throw UsageFailure("--login needs a login without blanks");
    }
    std::int32_t level = levelNamed(invocation.value("--level").value_or("operator"));
    std::int32_t workgroup = 0;
    if (const auto given = invocation.value("--workgroup")) {
        const auto number = parseNumber(*given);
        if (!number || *number < -32768 || *number > 32767) {
            throw UsageFailure(message(session, "WorkgroupRange",
                                       "The work group must be a number from -32768 to 32767."));
        }
        workgroup = static_cast<std::int32_t>(*number);
    }
    const std::string defaultChoice = invocation.value("--default-access").value_or("all");

    session.open(Access::Write);
    const std::string areaName = invocation.required("--area");
    std::optional<Area> registered;
    for (const auto& [number, known] : session.areas()) {
        if (known.name == runtime::trimRight(security::upperCase(areaName))) {
            registered = known;
        }
    }
    UserBook book = readUsers(session);
    const bool firstSupervisor = !registered || book.supervisors(registered->number).empty();
    Area area = registered.value_or(Area{0, security::upperCase(areaName)});
    std::optional<std::int16_t> copyFrom;
    if (defaultChoice != "all" && defaultChoice != "none") {
        const User& source = userNamed(book, defaultChoice);
        const Membership* slots = book.membership(area.number, source.number);
        if (slots == nullptr ||
            (slots->level != store::kOperator && slots->level != store::kInquirer)) {
            throw ToolFailure("--default-access copies the rights of an Operator or Inquirer of " +
                              area.name + ", and " + source.login + " is none");
        }
        copyFrom = source.number;
    }
    if (firstSupervisor && level != store::kSupervisor) {
        session.err() << session.tool().name << ": " << area.name
                      << " has no Supervisor: its first user is its Supervisor\n";
        level = store::kSupervisor;
    }
    Requirement requirement;
    requirement.what = "add a user to " + area.name;
    if (firstSupervisor) {
        requirement.wholeSet = true;  // an area without a Supervisor: nobody of it may act
    } else {
        requirement.areas = {area.number};
    }
    const Actor actor = authorize(session, requirement);

    security::SecurityCore& core = session.core();
    if (!registered) {
        // A new area, registered as a program's first login registers it.
        area.number = core.names().registerName(areaName);
        if (area.number == 0) {
            session.failOn(SecurityTable::Names, "register the area in",
                           core.names().lastFailure());
        }
    }
    const security::PasswordRules rules =
        session.read(core.policy().rules(), SecurityTable::Policy);
    session.read(core.credentials().prepare(), SecurityTable::Credentials);
    std::string verifier;
    try {
        verifier = security::createVerifier(plain);
    } catch (const std::system_error& error) {
        throw ToolFailure(std::string("cannot make the first password: ") + error.what());
    }
    const std::int64_t now = core.policy().now();
    tables::Table& operators = session.table(SecurityTable::Operators);
    tables::Record& record = operators.record();
    std::int16_t number = 0;
    bool duplicate = false;
    store::TableError failure;
    const bool added = security::inWriteTransaction(operators, [&] {
        // Inside the transaction, so that no other program adds the login meanwhile: the login
        // finds the first user of a login in any letter case, so a second one could never log in.
        const security::LoginMatcher matcher(plain, session.fieldKey());
        tables::View view(operators, "KEY");
        int error = view.setToStart();
        while (error == tables::kNoError && (error = view.next()) == tables::kNoError) {
            if (matcher.matches(view.record().text("LOGIN"))) {
                duplicate = true;
                return false;
            }
        }
        if (error != tables::kRecordNotAvailable) {
            failure = store::lastErrorOf(view);
            return false;
        }
        record.clear();
        record.setText("LOGIN", core.scrambleField(plain).substr(0, store::kLoginWidth));
        record.setText("FIRSTNAME", firstName);
        record.setText("SURNAME", surname);
        if (operators.add() != tables::kNoError) {
            duplicate = operators.lastError() == tables::kDuplicateKey;
            failure = store::lastErrorOf(operators);
            return false;
        }
        if (operators.recordNumber() > kLastOperatorNumber) {
            failure = store::TableError{tables::kDriverError, "Operator numbers are used up",
                                        kLastOperatorNumber};
            return false;
        }
        number = static_cast<std::int16_t>(operators.recordNumber());
        record.setText("PASSWORD", verifier);
        record.setInt16("NUMBER", number);
        if (operators.put() != tables::kNoError) {
            failure = store::lastErrorOf(operators);
            return false;
        }
        if (!core.credentials().recordPasswordSet(number, plain, store::kFirstPasswordMark,
                                                  rules.history, now, failure) ||
            !putAccess(session, area.number, number, store::kLevelSlot, level, failure) ||
            !putAccess(session, area.number, number, store::kWorkgroupSlot, workgroup, failure)) {
            return false;
        }
        if (copyFrom) {
            // As WD_COPYACCESS: every record of the chosen user that the new one lacks.
            tables::Table& access = session.table(SecurityTable::Access);
            tables::View rights(access, "KEY");
            rights.record().setInt16("APPLICATION", static_cast<std::int16_t>(area.number));
            rights.record().setInt16("OPERATOR", *copyFrom);
            rights.record().setInt16("HASHNUMBER", -32768);
            std::vector<std::pair<std::int16_t, std::int32_t>> copied;
            int step = rights.set();
            while (step == tables::kNoError && (step = rights.next()) == tables::kNoError &&
                   rights.record().int16("APPLICATION") == area.number &&
                   rights.record().int16("OPERATOR") == *copyFrom) {
                const std::int16_t slot = rights.record().int16("HASHNUMBER");
                if (slot != store::kLevelSlot && slot != store::kWorkgroupSlot) {
                    copied.emplace_back(slot, rights.record().int32("ACCESS"));
                }
            }
            for (const auto& [slot, value] : copied) {
                if (!putAccess(session, area.number, number, slot, value, failure)) {
                    return false;
                }
            }
        } else if (!putAccess(session, area.number, number, store::kDefaultAccessSlot,
                              defaultChoice == "all" ? store::kSupervisor : store::kNoAccess,
                              failure)) {
            return false;
        }
        return recordEntry(session, actor, area.number,
                           "user added: " + std::to_string(number) + " " + plain, 0,
                           store::kUserAdded, failure);
    });
    security::wipe(verifier);
    if (duplicate) {
        throw ToolFailure(
            utf8FromCp1252(store::standardMessageBox(
                               store::StandardMessage::DuplicateKeyError,
                               store::TableError{tables::kDuplicateKey, {}, 0}, "ope:LoginKey")
                               .text));
    }
    if (!added) {
        session.failOn(SecurityTable::Operators, "add the user to",
                       failure.number ? failure : store::lastErrorOf(operators));
    }
    session.out() << "added " << utf8FromCp1252(plain) << " (user " << number << ") to "
                  << utf8FromCp1252(area.name) << " as " << levelText(level)
                  << "; the first password is the login\n";
    return 0;
}

int deleteUser(AdminSession& session) {
    session.open(Access::Write);
    const UserBook book = readUsers(session);
    const User user = userNamed(book, session.invocation().arguments.at(0));
    // The rule of the user form, kept for every area he belongs to: the one Supervisor of an
    // area that has other users may not go.
    for (const std::int32_t area : book.areasOf(user.number)) {
        const std::vector<std::int16_t> supervisors = book.supervisors(area);
        if (supervisors.size() == 1 && supervisors.front() == user.number &&
            !book.otherUsers(area).empty()) {
            throw ToolFailure(message(session, kCantDeleteLastOtherKey, kCantDeleteLastOtherDefault,
                                      session.areaName(area)));
        }
    }
    Requirement requirement;
    requirement.user = user.number;
    requirement.what = "delete " + user.login;
    const Actor actor = authorize(session, requirement);
    tables::Table& operators = session.table(SecurityTable::Operators);
    inTransaction(
        session, SecurityTable::Operators, "delete the user from", [&](store::TableError& failure) {
            tables::Record& record = operators.record();
            record.clear();
            record.setText("LOGIN", user.storedLogin);
            if (operators.get("LOGINKEY") != tables::kNoError ||
                record.int16("NUMBER") != user.number || operators.remove() != tables::kNoError) {
                failure = store::lastErrorOf(operators);
                return false;
            }
            // What the policy kept of him goes with him (his number is never given
            // again); his access records stay, as the user form leaves them.
            session.core().credentials().forget(user.number);
            return recordForUser(session, actor, book, user.number,
                                 "user deleted: " + std::to_string(user.number) + " " + user.login,
                                 store::kUserDeleted, failure);
        });
    session.out() << "deleted " << utf8FromCp1252(user.login) << " (user " << user.number << ")\n";
    return 0;
}

int setLevel(AdminSession& session) {
    const Invocation& invocation = session.invocation();
    const std::int32_t level = levelNamed(invocation.required("--level"));
    session.open(Access::Write);
    const Area area = session.area(invocation.required("--area"));
    const UserBook book = readUsers(session);
    const User& user = userNamed(book, invocation.required("--login"));
    const std::vector<std::int16_t> supervisors = book.supervisors(area.number);
    const bool lastSupervisor = supervisors.size() == 1 && supervisors.front() == user.number;
    if (lastSupervisor && level != store::kSupervisor) {
        std::vector<std::int16_t> others = book.otherUsers(area.number);
        if (!others.empty()) {
            throw ToolFailure(user.login + " is the last Supervisor of " + area.name +
                              ", which has other users: give another user the level Supervisor "
                              "first, or set theirs to No Access");
        }
        if (level != store::kNoAccess) {
            throw ToolFailure(user.login + " is the last Supervisor of " + area.name +
                              ": he may keep the level or go to No Access, as in the user form");
        }
    }
    // A level is the area's: its Supervisor sets it, whatever other areas the user is in, as in
    // the user form.
    Requirement requirement;
    requirement.areas = {area.number};
    requirement.what = "change the level of " + user.login + " in " + area.name;
    const Actor actor = authorize(session, requirement);
    inTransaction(session, SecurityTable::Access, "write", [&](store::TableError& failure) {
        return putAccess(session, area.number, user.number, store::kLevelSlot, level, failure) &&
               recordEntry(session, actor, area.number,
                           "user changed: " + std::to_string(user.number) + " level " +
                               std::to_string(level),
                           0, store::kUserChanged, failure);
    });
    session.out() << utf8FromCp1252(user.login) << " is now " << levelText(level) << " in "
                  << utf8FromCp1252(area.name) << "\n";
    return 0;
}

int grantRights(AdminSession& session) {
    const Invocation& invocation = session.invocation();
    const auto bits = parseNumber(invocation.required("--rights"));
    if (!bits || *bits < 0 || *bits > store::kAllRights) {
        throw UsageFailure("--rights needs a right set from 0 to 2147483647 (0x for hexadecimal)");
    }
    const auto rights = static_cast<std::int32_t>(*bits);
    const std::string procedure = invocation.required("--procedure");
    session.open(Access::Write);
    const Area area = session.area(invocation.required("--area"));
    const UserBook book = readUsers(session);
    const User& user = userNamed(book, invocation.required("--login"));
    const Membership* slots = book.membership(area.number, user.number);
    if (slots == nullptr || slots->level != store::kOperator) {
        throw ToolFailure("the access grid sets the rights of the Operators of an area, and " +
                          user.login + " is " +
                          (slots && slots->level ? levelText(*slots->level) : "no user") + " in " +
                          area.name);
    }
    Requirement requirement;
    requirement.areas = {area.number};
    requirement.what = "set rights in " + area.name;
    const Actor actor = authorize(session, requirement);
    security::SecurityCore& core = session.core();
    core.sessions().completeLogin(area.number, actor.op, store::kSupervisor, actor.login);
    const std::optional<std::int32_t> number = core.names().procedureNumber(area.number, procedure);
    core.sessions().remove(area.number);
    if (!number || *number <= 0) {
        session.failOn(SecurityTable::Names, "register the procedure in",
                       core.names().lastFailure());
    }
    std::int32_t before = 0;
    inTransaction(session, SecurityTable::Access, "write", [&](store::TableError& failure) {
        tables::Table& access = session.table(SecurityTable::Access);
        tables::FieldLookup lookup(access, "KEY", {"ACCESS"});
        tables::Record values(access.definition());
        values.setInt16("APPLICATION", static_cast<std::int16_t>(area.number));
        values.setInt16("OPERATOR", user.number);
        values.setInt16("HASHNUMBER", static_cast<std::int16_t>(*number));
        const int found = lookup.get(values);
        if (found == tables::kNoError) {
            before = values.int32("ACCESS");
        } else if (found == tables::kRecordNotFound) {
            before = fromDefault(slots->defaultAccess);
        } else {
            failure = store::lastErrorOf(lookup);
            return false;
        }
        if (!putAccess(session, area.number, user.number, *number, rights, failure)) {
            return false;
        }
        // One entry per right changed, as the access grid writes them: the stored login, the
        // right's number (bit + 1) and the mark.
        for (int bit = 0; bit < 31; ++bit) {
            const std::int32_t mask = 1 << bit;
            if ((before & mask) == (rights & mask)) {
                continue;
            }
            const std::string text = user.storedLogin + " " + std::to_string(bit + 1) + "  " +
                                     ((rights & mask) != 0 ? "Yes" : "No ");
            core.sessions().completeLogin(area.number, actor.op, store::kSupervisor, actor.login);
            const bool added =
                core.audit().add(area.number, text + " " + std::string(session.tool().name),
                                 *number, store::kAccessChanged, failure);
            core.sessions().remove(area.number);
            if (!added) {
                return false;
            }
        }
        return true;
    });
    session.out() << "the rights of " << utf8FromCp1252(user.login) << " on "
                  << utf8FromCp1252(security::upperCase(procedure)) << " in "
                  << utf8FromCp1252(area.name) << ": " << rights << " (were " << before << ")\n";
    return 0;
}

int unlockUser(AdminSession& session) {
    session.open(Access::Write);
    const UserBook book = readUsers(session);
    const User user = userNamed(book, session.invocation().arguments.at(0));
    if (!session.present(SecurityTable::Policy) || !session.present(SecurityTable::LoginFailures)) {
        throw ToolFailure(
            "the table set keeps no security policy (wardmk2 adds its tables): "
            "no login is locked");
    }
    Requirement requirement;
    requirement.user = user.number;
    requirement.what = "unlock " + user.login;
    const Actor actor = authorize(session, requirement);
    inTransaction(session, SecurityTable::LoginFailures, "unlock the login in",
                  [&](store::TableError& failure) {
                      return session.core().lockOut().unlock(user.login, failure) &&
                             recordForUser(session, actor, book, user.number,
                                           "unlocked: user " + std::to_string(user.number),
                                           store::kAccountUnlocked, failure);
                  });
    session.out() << "unlocked " << utf8FromCp1252(user.login) << "\n";
    return 0;
}

int resetPassword(AdminSession& session) {
    const Invocation& invocation = session.invocation();
    session.open(Access::Write);
    const UserBook book = readUsers(session);
    const User user = userNamed(book, invocation.arguments.at(0));
    security::SecurityCore& core = session.core();
    if (!session.read(core.policy().present(), SecurityTable::Policy)) {
        throw ToolFailure(
            "the table set keeps no security policy (wardmk2 adds its tables): "
            "nothing could make " +
            user.login + " change a reset password");
    }
    Requirement requirement;
    requirement.user = user.number;
    requirement.what = "reset the password of " + user.login;
    const Actor actor = authorize(session, requirement);
    const security::PasswordRules rules =
        session.read(core.policy().rules(), SecurityTable::Policy);
    session.read(core.credentials().prepare(), SecurityTable::Credentials);

    std::string password;
    bool made = false;
    if (const auto fd = invocation.value("--new-password-fd")) {
        const auto number = parseNumber(*fd);
        if (!number || *number < 0 || *number > 1024) {
            throw UsageFailure("--new-password-fd needs a file descriptor number");
        }
        password = readSecret(session, static_cast<int>(*number), {});
    } else {
        if (sodium_init() < 0) {
            throw ToolFailure("libsodium cannot be initialised");
        }
        password.assign(kMadePasswordLength, ' ');
        for (char& c : password) {
            c = kMadeCharacters[randombytes_uniform(
                static_cast<std::uint32_t>(kMadeCharacters.size()))];
        }
        made = true;
    }
    const std::string_view typed = runtime::trimRight(password);
    if (typed.empty() || static_cast<std::int32_t>(typed.size()) > rules.maxLength ||
        security::comparableLogin(typed) == security::comparableLogin(user.login)) {
        security::wipe(password);
        throw ToolFailure("the new password must be 1 to " + std::to_string(rules.maxLength) +
                          " characters and not the user's login");
    }
    std::string verifier;
    try {
        verifier = security::createVerifier(password);
    } catch (const std::system_error& error) {
        security::wipe(password);
        throw ToolFailure(std::string("cannot make the password's verifier: ") + error.what());
    }
    const std::int64_t now = core.policy().now();
    tables::Table& operators = session.table(SecurityTable::Operators);
    store::TableError failure;
    const bool written = security::inWriteTransaction(operators, [&] {
        tables::Record& record = operators.record();
        record.clear();
        record.setText("LOGIN", user.storedLogin);
        if (operators.get("LOGINKEY") != tables::kNoError ||
            record.int16("NUMBER") != user.number) {
            failure = store::lastErrorOf(operators);
            return false;
        }
        record.setText("PASSWORD", verifier);
        if (operators.put() != tables::kNoError) {
            failure = store::lastErrorOf(operators);
            return false;
        }
        return core.credentials().recordPasswordSet(
                   user.number, password, store::kResetPasswordMark, rules.history, now, failure) &&
               recordForUser(session, actor, book, user.number,
                             "password reset: user " + std::to_string(user.number),
                             store::kPasswordReset, failure);
    });
    security::wipe(verifier);
    if (!written) {
        security::wipe(password);
        session.failOn(SecurityTable::Operators, "reset the password in",
                       failure.number ? failure : store::lastErrorOf(operators));
    }
    if (made) {
        session.out() << "the new password of " << utf8FromCp1252(user.login) << " is: " << password
                      << "\nIt is shown only this once; " << utf8FromCp1252(user.login)
                      << " must change it at the next login.\n";
    } else {
        session.out() << "the password of " << utf8FromCp1252(user.login)
                      << " is reset; it must be changed at the next login\n";
    }
    security::wipe(password);
    return 0;
}

namespace {

struct RuleSpec {
    std::string_view name;
    std::int32_t lowest;
    std::int32_t highest;
    std::int32_t security::PasswordRules::*field;
};

const RuleSpec kRules[] = {
    {"lock-failures", 0, security::kMostFailures, &security::PasswordRules::lockFailures},
    {"lock-window", 0, security::kMostMinutes, &security::PasswordRules::lockWindowMinutes},
    {"lock-minutes", 0, security::kMostMinutes, &security::PasswordRules::lockMinutes},
    {"min-length", 0, security::kLongestPassword, &security::PasswordRules::minLength},
    {"classes", 0, security::kMostClasses, &security::PasswordRules::classes},
    {"history", 0, security::kMostRemembered, &security::PasswordRules::history},
    {"max-length", security::kShortPasswordLength, security::kLongestPassword,
     &security::PasswordRules::maxLength},
    {"expiry-days", 0, security::kMostDays, &security::PasswordRules::expiryDays},
    {"warn-days", 0, security::kMostDays, &security::PasswordRules::warnDays},
};

bool switchValue(std::string_view rule, std::string_view value) {
    if (value == "on" || value == "1" || value == "yes") {
        return true;
    }
    if (value == "off" || value == "0" || value == "no") {
        return false;
    }
    throw UsageFailure(std::string(rule) + " is on or off, not '" + std::string(value) + "'");
}

security::AuditDemand demandValue(std::string_view rule, std::string_view value) {
    if (value == "host") {
        return security::AuditDemand::HostDecides;
    }
    if (value == "on") {
        return security::AuditDemand::On;
    }
    if (value == "required") {
        return security::AuditDemand::Required;
    }
    throw UsageFailure(std::string(rule) + " is host, on or required, not '" + std::string(value) +
                       "'");
}

std::string_view demandName(security::AuditDemand demand) {
    switch (demand) {
        case security::AuditDemand::HostDecides:
            return "host";
        case security::AuditDemand::On:
            return "on";
        case security::AuditDemand::Required:
            return "required";
    }
    return "host";
}

}  // namespace

int showOrSetPolicy(AdminSession& session) {
    const Invocation& invocation = session.invocation();
    const std::vector<std::string>& settings = invocation.values("--set");
    session.open(settings.empty() ? Access::Read : Access::Write);
    security::SecurityCore& core = session.core();
    if (!session.present(SecurityTable::Policy)) {
        throw ToolFailure("the table set keeps no security policy: wardmk2 adds its tables");
    }
    std::optional<Area> area;
    if (const auto name = invocation.value("--area")) {
        area = session.area(*name);
    }
    security::PasswordRules rules = session.read(core.policy().rules(), SecurityTable::Policy);
    security::AreaAudit audit;
    if (area) {
        audit = session.read(core.policy().areaAudit(area->number), SecurityTable::Policy);
    }
    if (!settings.empty()) {
        security::PolicyChange change;
        for (const std::string& setting : settings) {
            const std::size_t equals = setting.find('=');
            if (equals == std::string::npos) {
                throw UsageFailure("--set takes RULE=VALUE, not '" + setting + "'");
            }
            const std::string rule = setting.substr(0, equals);
            const std::string value = setting.substr(equals + 1);
            bool known = false;
            for (const RuleSpec& spec : kRules) {
                if (rule != spec.name) {
                    continue;
                }
                const auto number = parseNumber(value);
                if (!number || *number < spec.lowest || *number > spec.highest) {
                    throw UsageFailure(rule + " is a number from " + std::to_string(spec.lowest) +
                                       " to " + std::to_string(spec.highest));
                }
                rules.*spec.field = static_cast<std::int32_t>(*number);
                change.rules = rules;
                known = true;
            }
            if (rule == "not-login" || rule == "first-change") {
                (rule == "not-login" ? rules.notLogin : rules.firstChange) =
                    switchValue(rule, value);
                change.rules = rules;
                known = true;
            }
            if (rule == "account-audit" || rule == "events-audit" || rule == "activity-audit") {
                if (!area) {
                    throw UsageFailure(rule + " is an area's setting: give --area NAME");
                }
                if (rule == "account-audit") {
                    audit.account = switchValue(rule, value);
                } else {
                    (rule == "events-audit" ? audit.events : audit.activity) =
                        demandValue(rule, value);
                }
                change.audit = audit;
                known = true;
            }
            if (!known) {
                throw UsageFailure("unknown rule '" + rule + "'");
            }
        }
        Requirement requirement;
        requirement.what = "change the security policy";
        if (change.rules) {
            requirement.wholeSet = true;
        }
        if (change.audit) {
            requirement.areas = {area->number};
        }
        const Actor actor = authorize(session, requirement);
        const std::int32_t app = area ? area->number : store::kWholeSetArea;
        store::TableError failure;
        const bool saved = core.policy().save(app, change, failure, [&](store::TableError& why) {
            std::string text = "policy:";
            for (const std::string& setting : settings) {
                text += " " + setting;
            }
            return recordEntry(session, actor, app, text, 0, store::kPolicyChanged, why);
        });
        if (!saved) {
            session.failOn(SecurityTable::Policy, "change the policy in", failure);
        }
    }
    Listing listing({"RULE", "VALUE"}, {"rule", "value"});
    for (const RuleSpec& spec : kRules) {
        listing.add({std::string(spec.name), static_cast<std::int64_t>(rules.*spec.field)});
    }
    listing.add({std::string("not-login"), std::string(rules.notLogin ? "on" : "off")});
    listing.add({std::string("first-change"), std::string(rules.firstChange ? "on" : "off")});
    if (area) {
        listing.add({std::string("account-audit"), std::string(audit.account ? "on" : "off")});
        listing.add({std::string("events-audit"), std::string(demandName(audit.events))});
        listing.add({std::string("activity-audit"), std::string(demandName(audit.activity))});
    }
    listing.print(formatOf(session), session.out());
    return 0;
}

}  // namespace warden::admin
