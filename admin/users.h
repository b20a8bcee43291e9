// What wardadm knows of the users of a table set, read in one pass through views of their own
// (never the shared record buffers, and never creating a record that WD_ALLOWED or the user
// form would create): every operator, and per area his level, default access and workgroup.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "admin/admin_session.h"

namespace warden::admin {

struct User {
    std::int16_t number = 0;
    std::string login;  // plain
    std::string storedLogin;
    std::string firstName;  // code page 1252, without trailing blanks
    std::string surname;
};

// The special slots of one operator in one area, as stored; nothing where there is no record.
struct Membership {
    std::optional<std::int32_t> level;
    std::optional<std::int32_t> defaultAccess;
    std::optional<std::int32_t> workgroup;
};

struct UserBook {
    std::vector<User> users;  // in name order (surname, first name)
    // area -> operator -> slots
    std::map<std::int32_t, std::map<std::int16_t, Membership>> areas;

    const User* find(std::string_view login) const;  // any letter case
    const Membership* membership(std::int32_t area, std::int16_t op) const;
    // The numbers of the area's Supervisors, and of its other users (Operators and Inquirers).
    std::vector<std::int16_t> supervisors(std::int32_t area) const;
    std::vector<std::int16_t> otherUsers(std::int32_t area) const;
    // The areas in which `op` has a level above No Access.
    std::vector<std::int32_t> areasOf(std::int16_t op) const;
};

UserBook readUsers(AdminSession& session);

// The user of that login (any letter case); a ToolFailure when there is none.
const User& userNamed(const UserBook& book, std::string_view login);

// The name of a level: the four names, or the number for any other value.
std::string levelText(std::int32_t level);

}  // namespace warden::admin
