// Who runs a command that changes the table set, and whether he may: a Supervisor who proves
// his login and password as the login does (through the lock-out, so that every failure counts
// and a locked login is refused like a wrong password), or the table set's administrator (the
// owner of its files, the schema's owner role) where a command on the whole set lets him stand
// in. The password comes from the terminal without echo, or from the file descriptor that
// --password-fd names; never from the command line or the environment.
//
// The rules: a change to one user needs a Supervisor of every area in which that user has a
// level above No Access (and of the area the change is made in); a change to one area a
// Supervisor of that area; a command on the whole set a Supervisor of every area that has
// users, or the administrator.
//
// Invariants: the typed password is wiped once checked; nothing is decided from a table that
// could not be read; every entry the command writes names the actor (his login, or the
// administrator's Unix or role name) and the tool.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "admin/admin_session.h"
#include "store/standard_message.h"

namespace warden::admin {

struct Requirement {
    // Areas the actor must be a Supervisor of.
    std::set<std::int32_t> areas;
    // The user changed: the actor must be a Supervisor of every area he has a level in.
    std::optional<std::int16_t> user;
    // A command on the whole set: a Supervisor of every area that has users, or the
    // administrator.
    bool wholeSet = false;
    // The administrator alone (an import into a set without any Supervisor).
    bool administratorAlone = false;
    // A Supervisor of at least one area, who acts on the areas he supervises (a purge of the
    // audit trail); the administrator, or a Supervisor of every area that has users, on all.
    bool someArea = false;
    // What the command does, for the refusal ("reset the password of anna").
    std::string what;
};

struct Actor {
    bool administrator = false;
    std::int16_t op = 0;  // the Supervisor's operator number; 0 for the administrator
    std::string login;    // his plain login, or the administrator's user or role name
    // The areas he is a Supervisor of, and whether he may act on the whole set (the
    // administrator, or a Supervisor of every area that has users).
    std::set<std::int32_t> supervised;
    bool wholeSet = false;
};

// Asks for and checks the actor of a command that changes the table set (opened for writing).
// A ToolFailure when he may not, with the reason.
Actor authorize(AdminSession& session, const Requirement& requirement);

// Adds an audit entry of `actor` for area `app` inside the caller's write transaction: the
// actor's login, the machine, and a description that starts with the tool's name. False with
// the failure when it cannot be written.
bool recordEntry(AdminSession& session, const Actor& actor, std::int32_t app,
                 const std::string& description, std::int32_t window, std::int16_t action,
                 store::TableError& failure);

// Reads one line (a password) from the file descriptor `fd`, or asks for it on the terminal
// without echo with `prompt`; a ToolFailure when neither can give it.
std::string readSecret(AdminSession& session, std::optional<int> fd, const std::string& prompt);

}  // namespace warden::admin
