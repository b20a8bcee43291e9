// What wardadm knows of the users of a table set; see users.h.
#include "admin/users.h"

#include "runtime/text/text.h"
#include "security/credentials.h"
#include "security/scrambler.h"

namespace warden::admin {

using store::SecurityTable;

const User* UserBook::find(std::string_view login) const {
    const std::string wanted = security::comparableLogin(login);
    for (const User& user : users) {
        if (security::comparableLogin(user.login) == wanted) {
            return &user;
        }
    }
    return nullptr;
}

const Membership* UserBook::membership(std::int32_t area, std::int16_t op) const {
    const auto in = areas.find(area);
    if (in == areas.end()) {
        return nullptr;
    }
    const auto found = in->second.find(op);
    return found == in->second.end() ? nullptr : &found->second;
}

std::vector<std::int16_t> UserBook::supervisors(std::int32_t area) const {
    std::vector<std::int16_t> found;
    if (const auto in = areas.find(area); in != areas.end()) {
        for (const auto& [op, slots] : in->second) {
            if (slots.level == store::kSupervisor) {
                found.push_back(op);
            }
        }
    }
    return found;
}

std::vector<std::int16_t> UserBook::otherUsers(std::int32_t area) const {
    std::vector<std::int16_t> found;
    if (const auto in = areas.find(area); in != areas.end()) {
        for (const auto& [op, slots] : in->second) {
            if (slots.level == store::kOperator || slots.level == store::kInquirer) {
                found.push_back(op);
            }
        }
    }
    return found;
}

std::vector<std::int32_t> UserBook::areasOf(std::int16_t op) const {
    std::vector<std::int32_t> found;
    for (const auto& [area, holders] : areas) {
        const auto slots = holders.find(op);
        if (slots != holders.end() && slots->second.level && *slots->second.level != 0) {
            found.push_back(area);
        }
    }
    return found;
}

UserBook readUsers(AdminSession& session) {
    UserBook book;
    std::map<std::int16_t, bool> known;
    {
        tables::View view(session.table(SecurityTable::Operators), "KEY");
        int error = view.setToStart();
        while (error == tables::kNoError && (error = view.next()) == tables::kNoError) {
            const tables::Record& record = view.record();
            User user;
            user.number = record.int16("NUMBER");
            user.storedLogin = record.text("LOGIN");
            user.login = std::string(
                runtime::trimRight(security::plainLogin(user.storedLogin, session.fieldKey())));
            user.firstName = std::string(runtime::trimRight(record.text("FIRSTNAME")));
            user.surname = std::string(runtime::trimRight(record.text("SURNAME")));
            known[user.number] = true;
            book.users.push_back(std::move(user));
        }
        if (error != tables::kRecordNotAvailable) {
            session.failOn(SecurityTable::Operators, "read", store::lastErrorOf(view));
        }
    }
    tables::Table& access = session.table(SecurityTable::Access);
    tables::View view(access, "KEY");
    access.send("QUICKSCAN=on");
    int error = view.setToStart();
    while (error == tables::kNoError && (error = view.next()) == tables::kNoError) {
        const tables::Record& record = view.record();
        const std::int16_t op = record.int16("OPERATOR");
        const std::int16_t slot = record.int16("HASHNUMBER");
        if (!known.contains(op) || slot > store::kLevelSlot) {
            continue;
        }
        Membership& slots = book.areas[record.int16("APPLICATION")][op];
        const std::int32_t value = record.int32("ACCESS");
        // The first record of a combination counts, as the key finds it first.
        if (slot == store::kLevelSlot && !slots.level) {
            slots.level = value;
        } else if (slot == store::kDefaultAccessSlot && !slots.defaultAccess) {
            slots.defaultAccess = value;
        } else if (slot == store::kWorkgroupSlot && !slots.workgroup) {
            slots.workgroup = value;
        }
    }
    access.send("QUICKSCAN=off");
    if (error != tables::kRecordNotAvailable) {
        session.failOn(SecurityTable::Access, "read", store::lastErrorOf(view));
    }
    return book;
}

const User& userNamed(const UserBook& book, std::string_view login) {
    if (const User* user = book.find(login)) {
        return *user;
    }
    throw ToolFailure("there is no user " + std::string(login));
}

std::string levelText(std::int32_t level) {
    const std::string_view name = store::levelName(level);
    return name.empty() ? std::to_string(level) : std::string(name);
}

}  // namespace warden::admin
