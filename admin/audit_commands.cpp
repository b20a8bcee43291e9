// wardlog's commands on the audit trail; see commands.h. Reading goes in key order (date and
// time) through a view of its own; the purge removes entries in one write transaction together
// with the entry that says what it removed.
#include <algorithm>
#include <map>
#include <ostream>
#include <set>

#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "admin/authority.h"
#include "admin/commands.h"
#include "admin/users.h"
#include "runtime/text/calendar.h"
#include "runtime/text/picture.h"
#include "runtime/text/text.h"
#include "security/credentials.h"
#include "security/policy.h"
#include "security/scrambler.h"

namespace warden::admin {

using store::SecurityTable;

namespace {

struct ActionName {
    std::int16_t number;
    std::string_view name;
};

// The actions of the audit trail: those of the access checks and dialogs, the tickets', the
// account audit's and the administration tools'.
constexpr ActionName kActions[] = {
    {WD_AUDIT_ACCESS_DENIED, "AccessDenied"},
    {WD_AUDIT_WINDOW_OPENED, "WindowOpened"},
    {WD_AUDIT_ACCESS_CHANGED, "AccessChanged"},
    {WD_AUDIT_TICKETS_BLOCKED, "TicketsBlocked"},
    {WD_AUDIT_LOGIN_SUCCEEDED, "LoginSucceeded"},
    {WD_AUDIT_LOGIN_FAILED, "LoginFailed"},
    {WD_AUDIT_ACCOUNT_LOCKED, "AccountLocked"},
    {WD_AUDIT_ACCOUNT_UNLOCKED, "AccountUnlocked"},
    {WD_AUDIT_PASSWORD_CHANGED, "PasswordChanged"},
    {WD_AUDIT_PASSWORD_RESET, "PasswordReset"},
    {WD_AUDIT_USER_ADDED, "UserAdded"},
    {WD_AUDIT_USER_CHANGED, "UserChanged"},
    {WD_AUDIT_USER_DELETED, "UserDeleted"},
    {WD_AUDIT_POLICY_CHANGED, "PolicyChanged"},
    {WD_AUDIT_TABLES_REPAIRED, "TablesRepaired"},
    {WD_AUDIT_SET_IMPORTED, "SetImported"},
    {WD_AUDIT_TRAIL_PURGED, "TrailPurged"},
};

std::string actionName(std::int16_t action) {
    for (const ActionName& known : kActions) {
        if (known.number == action) {
            return std::string(known.name);
        }
    }
    return {};
}

std::int16_t actionNamed(std::string_view text) {
    if (const auto number = parseNumber(text)) {
        return static_cast<std::int16_t>(*number);
    }
    for (const ActionName& known : kActions) {
        if (runtime::equalsIgnoringAsciiCase(known.name, text)) {
            return known.number;
        }
    }
    throw UsageFailure(
        "--action names an action (AccessDenied, LoginFailed, ...) or its number, "
        "not '" +
        std::string(text) + "'");
}

// A day given as YYYY-MM-DD.
std::int32_t dayNamed(std::string_view option, std::string_view text) {
    int year = 0;
    int month = 0;
    int day = 0;
    char rest = 0;
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3) {
        throw UsageFailure(std::string(option) + " takes a day as YYYY-MM-DD, not '" + copy + "'");
    }
    const std::int32_t number = runtime::dateNumber(year, month, day);
    if (number == 0) {
        throw UsageFailure(std::string(option) + ": there is no day " + copy);
    }
    return number;
}

std::string isoDay(std::int32_t date) {
    const auto day = runtime::calendarDate(date);
    if (!day) {
        return std::to_string(date);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day->year, day->month, day->day);
    return text;
}

std::string isoTime(std::int32_t time) {
    const std::int32_t seconds = std::clamp(time, 0, runtime::kHundredthsPerDay - 1) / 100;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

// One entry as wardlog shows it.
struct Entry {
    std::int32_t date = 0;
    std::int32_t time = 0;
    std::string login;  // plain, without trailing blanks; blank where the writer left none
    std::int32_t area = 0;
    std::int16_t action = 0;
    std::int16_t window = 0;
    std::string machine;
    std::string description;  // with the scrambled login of an AccessChanged entry made plain
};

// What list, report and purge choose entries by.
struct Filter {
    std::optional<std::int32_t> from;
    std::optional<std::int32_t> to;
    std::optional<std::string> login;
    std::optional<std::int32_t> area;
    std::optional<std::int16_t> action;
    std::optional<std::int16_t> window;

    bool takes(const Entry& entry) const {
        return (!login ||
                security::comparableLogin(*login) == security::comparableLogin(entry.login)) &&
               (!area || *area == entry.area) && (!action || *action == entry.action) &&
               (!window || *window == entry.window);
    }
};

Filter filterOf(AdminSession& session) {
    const Invocation& invocation = session.invocation();
    Filter filter;
    if (const auto given = invocation.value("--from")) {
        filter.from = dayNamed("--from", *given);
    }
    if (const auto given = invocation.value("--to")) {
        filter.to = dayNamed("--to", *given);
    }
    if (const auto given = invocation.value("--before")) {
        filter.to = dayNamed("--before", *given) - 1;
    }
    filter.login = invocation.value("--login");
    if (const auto given = invocation.value("--action")) {
        filter.action = actionNamed(*given);
    }
    if (const auto given = invocation.value("--window")) {
        const auto number = parseNumber(*given);
        if (!number || *number < -32768 || *number > 32767) {
            throw UsageFailure("--window takes a procedure number");
        }
        filter.window = static_cast<std::int16_t>(*number);
    }
    return filter;
}

// Reads the entries `filter` takes, in date and time order; `each` gets every one with the
// position of its record.
template <typename Each>
void readEntries(AdminSession& session, const Filter& filter, Each&& each) {
    if (!session.present(SecurityTable::Audit)) {
        return;  // a table set whose programs never wrote an entry
    }
    tables::Table& log = session.table(SecurityTable::Audit);
    tables::View view(log, "KEY");
    view.record().setInt32("DATE", filter.from.value_or(std::numeric_limits<std::int32_t>::min()));
    view.record().setInt32("TIME", std::numeric_limits<std::int32_t>::min());
    const std::int32_t records = log.records();
    std::int64_t read = 0;
    int error = view.set();
    while (error == tables::kNoError && (error = view.next()) == tables::kNoError) {
        const tables::Record& record = view.record();
        if (filter.to && record.int32("DATE") > *filter.to) {
            break;
        }
        if (++read % 5000 == 0 && records > 0) {
            session.progress("reading the audit trail: " + std::to_string(read) + " of about " +
                             std::to_string(records));
        }
        Entry entry;
        entry.date = record.int32("DATE");
        entry.time = record.int32("TIME");
        entry.login = std::string(runtime::trimRight(record.text("OPERATORCODE")));
        entry.area = record.int16("APPLICATION");
        entry.action = record.int16("ACTION");
        entry.window = record.int16("WINDOWNUMBER");
        entry.machine = std::string(runtime::trimRight(record.text("MACHINENAME")));
        std::string description = record.text("DESCRIPTION");
        if (entry.action == store::kAccessChanged) {
            // The access grid names the user by his login as stored: scrambled.
            description = security::plainLogin(description.substr(0, store::kLoginWidth),
                                               session.fieldKey()) +
                          description.substr(store::kLoginWidth);
        }
        entry.description = std::string(runtime::trimRight(description));
        if (filter.takes(entry)) {
            each(entry, view.position());
        }
    }
    session.progress("");
    if (error != tables::kNoError && error != tables::kRecordNotAvailable) {
        session.failOn(SecurityTable::Audit, "read", store::lastErrorOf(view));
    }
}

std::optional<std::int32_t> areaFilter(AdminSession& session) {
    if (const auto name = session.invocation().value("--area")) {
        return session.area(*name).number;
    }
    return std::nullopt;
}

}  // namespace

int listEntries(AdminSession& session) {
    const OutputFormat format = formatOf(session);
    Filter filter = filterOf(session);
    session.open(Access::Read);
    filter.area = areaFilter(session);
    const char* datePicture = SHORTDATEPIC(LINGO_FOUR_DIGIT_YEAR);
    const char* timePicture = TIMEPIC(LINGO_TIME_WITH_SECONDS);
    const std::string dates = datePicture ? datePicture : "@D6";
    const std::string times = timePicture ? timePicture : "@T4";
    const bool regional = format == OutputFormat::Table;
    Listing listing(
        regional ? std::vector<std::string>{"DATE", "TIME", "LOGIN", "AREA", "ACTION", "NUMBER",
                                            "WINDOW", "MACHINE", "DESCRIPTION"}
                 : std::vector<std::string>{"TIME", "LOGIN", "AREA", "ACTION", "NUMBER", "WINDOW",
                                            "MACHINE", "DESCRIPTION"},
        regional ? std::vector<std::string>{"date", "time", "login", "area", "action", "number",
                                            "window", "machine", "description"}
                 : std::vector<std::string>{"time", "login", "area", "action", "number", "window",
                                            "machine", "description"});
    readEntries(session, filter, [&](const Entry& entry, const std::string&) {
        std::string area = entry.area == 0 ? std::string{} : session.areaName(entry.area);
        std::vector<Cell> row;
        if (regional) {
            row = {
                utf8FromCp1252(std::string(runtime::trim(runtime::formatDate(dates, entry.date)))),
                utf8FromCp1252(std::string(runtime::trim(runtime::formatTime(times, entry.time))))};
        } else {
            row = {isoDay(entry.date) + "T" + isoTime(entry.time)};
        }
        const std::vector<Cell> rest{
            utf8FromCp1252(entry.login),      utf8FromCp1252(area),
            actionName(entry.action),         std::int64_t{entry.action},
            std::int64_t{entry.window},       utf8FromCp1252(entry.machine),
            utf8FromCp1252(entry.description)};
        row.insert(row.end(), rest.begin(), rest.end());
        listing.add(std::move(row));
    });
    listing.print(format, session.out());
    return 0;
}

int reportEntries(AdminSession& session) {
    const OutputFormat format = formatOf(session);
    const std::string by = session.invocation().value("--by").value_or("action");
    if (by != "login" && by != "area" && by != "action" && by != "day") {
        throw UsageFailure("--by is login, area, action or day, not '" + by + "'");
    }
    Filter filter = filterOf(session);
    session.open(Access::Read);
    filter.area = areaFilter(session);
    struct Count {
        std::int64_t entries = 0;
        std::int32_t first = 0;
        std::int32_t last = 0;
    };
    // By action in the order of their numbers; otherwise in the order of the texts (ISO days
    // sort as they come).
    std::map<std::pair<std::int32_t, std::string>, Count> counts;
    readEntries(session, filter, [&](const Entry& entry, const std::string&) {
        std::string key;
        std::int32_t order = 0;
        if (by == "login") {
            key = utf8FromCp1252(entry.login);
        } else if (by == "area") {
            key = entry.area == 0 ? std::string{} : utf8FromCp1252(session.areaName(entry.area));
        } else if (by == "action") {
            key = std::to_string(entry.action) + " " + actionName(entry.action);
            order = entry.action;
        } else {
            key = isoDay(entry.date);
        }
        Count& count = counts[{order, key}];
        if (count.entries++ == 0) {
            count.first = entry.date;
        }
        count.last = entry.date;
    });
    Listing listing({tables::upperName(by), "ENTRIES", "FIRST", "LAST"},
                    {by, "entries", "first", "last"});
    for (const auto& [key, count] : counts) {
        listing.add({key.second, count.entries, isoDay(count.first), isoDay(count.last)});
    }
    listing.print(format, session.out());
    return 0;
}

int purgeEntries(AdminSession& session) {
    const Invocation& invocation = session.invocation();
    const std::int32_t before = dayNamed("--before", invocation.required("--before"));
    Filter filter;
    filter.to = before - 1;
    session.open(Access::Write);
    filter.area = areaFilter(session);
    if (!session.present(SecurityTable::Audit)) {
        throw ToolFailure("the table set has no audit trail");
    }
    security::SecurityCore& core = session.core();
    // The areas whose policy requires an audit keep their entries: the policy sets no period
    // after which they may go.
    std::set<std::int32_t> kept;
    for (const auto& [number, area] : session.areas()) {
        const security::AreaAudit audit =
            session.read(core.policy().areaAudit(number), SecurityTable::Policy);
        if (audit.events == security::AuditDemand::Required ||
            audit.activity == security::AuditDemand::Required) {
            kept.insert(number);
        }
    }
    Requirement requirement;
    requirement.what = "purge the audit trail";
    requirement.someArea = true;
    if (filter.area) {
        requirement.areas = {*filter.area};
    }
    const Actor actor = authorize(session, requirement);
    // A Supervisor of some areas purges those; the entries of the others, and those of no area
    // (the tools' own), stay.
    const auto mayPurge = [&](std::int32_t area) {
        return actor.wholeSet || actor.supervised.contains(area);
    };
    std::map<std::int32_t, std::int64_t> removedIn;
    std::int64_t removed = 0;
    std::set<std::int32_t> refused;
    std::set<std::int32_t> notHis;
    tables::Table& log = session.table(SecurityTable::Audit);
    store::TableError failure;
    const bool purged = security::inWriteTransaction(log, [&] {
        std::vector<std::pair<std::string, std::int32_t>> positions;
        readEntries(session, filter, [&](const Entry& entry, const std::string& position) {
            if (kept.contains(entry.area)) {
                refused.insert(entry.area);
            } else if (!mayPurge(entry.area)) {
                notHis.insert(entry.area);
            } else {
                positions.emplace_back(position, entry.area);
            }
        });
        for (const auto& [position, area] : positions) {
            if (log.reget(position) != tables::kNoError || log.remove() != tables::kNoError) {
                failure = store::lastErrorOf(log);
                return false;
            }
            ++removedIn[area];
            if (++removed % 1000 == 0) {
                session.progress("removed " + std::to_string(removed) + " of " +
                                 std::to_string(positions.size()));
            }
        }
        session.progress("");
        const std::string until = " before " + isoDay(before);
        if (filter.area || actor.wholeSet) {
            return recordEntry(session, actor, filter.area.value_or(0),
                               "purged " + std::to_string(removed) + until, 0, store::kTrailPurged,
                               failure);
        }
        for (const std::int32_t area : actor.supervised) {
            if (!kept.contains(area) &&
                !recordEntry(session, actor, area,
                             "purged " + std::to_string(removedIn[area]) + until, 0,
                             store::kTrailPurged, failure)) {
                return false;
            }
        }
        return true;
    });
    if (!purged) {
        session.failOn(SecurityTable::Audit, "purge",
                       failure.number ? failure : store::lastErrorOf(log));
    }
    for (const std::int32_t area : refused) {
        session.err() << session.tool().name << ": kept the entries of "
                      << utf8FromCp1252(session.areaName(area))
                      << ": its policy requires the audit\n";
    }
    for (const std::int32_t area : notHis) {
        session.err() << session.tool().name << ": kept the entries of "
                      << (area == 0 ? std::string("no area")
                                    : utf8FromCp1252(session.areaName(area)))
                      << ": " << actor.login << " is no Supervisor of "
                      << (area == 0 ? "every area that has users" : "it") << "\n";
    }
    session.out() << "removed " << removed << " entries from before " << isoDay(before) << "\n";
    return 0;
}

}  // namespace warden::admin
