// Who may use a table set in a directory: the setup program's side of it. A table set is a
// group's data or one user's, never everyone's: with a group its directory gets that group and
// the set-group-id bit (so the files made in it later, the -wal, -shm and journal files, keep
// the group) and its files are 0660; without one, the files the driver makes are 0600 for the
// user who runs the program. Only the table set's own files are touched (the container and its
// companions, regular files under their own names, never what a link of that name leads to),
// never other files of the directory.
#pragma once

#include <sys/types.h>

#include <iosfwd>
#include <optional>
#include <string>

namespace warden::setup {

// The group a table set is shared with.
struct SharingGroup {
    gid_t id = 0;
    std::string name;
};

// The group of that name (or number); nothing when there is none.
std::optional<SharingGroup> findGroup(const std::string& name);

// Makes the table set's directory ready before its tables are made or opened: makes it when it
// is missing (its parent must be there), 0700 or, with a group, 02770 of that group; with a
// group, gives an existing directory the group, the set-group-id bit and the group's rights,
// and the table set's files that are there the group and 0660. False, with the reason on `err`,
// when giving them out fails; a directory that cannot be made is left to the tables' opening,
// whose message says why.
bool prepareTableSetDirectory(const std::string& directory,
                              const std::optional<SharingGroup>& group, std::ostream& err);

// Warns on `err` when the table set is readable by every user of the machine, when a Warden.Ini
// that holds FieldKey or CryptKey is, and when root made or keeps a table set no one else can
// use (no group given, no group rights on the container).
void warnAboutAccess(const std::string& directory, const std::string& wardenIni,
                     const std::optional<SharingGroup>& group, std::ostream& err);

}  // namespace warden::setup
