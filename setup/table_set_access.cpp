// Who may use a table set in a directory; see table_set_access.h.
#include "setup/table_set_access.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ostream>
#include <system_error>
#include <vector>

#include "runtime/settings/profile.h"
#include "runtime/settings/regular_file.h"
#include "setup/setup_arguments.h"
#include "store/security_tables.h"
#include "store/table_directory.h"

namespace warden::setup {
namespace {

// Finds the group a table set is shared with, gives the directory and the files already in it to
// that group, and warns about modes that are too open or too narrow. findGroup comes first, as its
// result decides between the private and the group modes. The preparation changes modes and ends
// at the first failure; the warnings only look.
constexpr mode_t kPrivateDirectory = 0700;
constexpr mode_t kGroupDirectory = 02770;
constexpr mode_t kGroupFile = 0660;

// Must be called while errno still holds the failed call's reason. Returns false so that a caller
// can report and give up in one statement.
bool fail(std::ostream& err, const std::string& what, const std::string& path) {
    err << kSetupTool.name << ": cannot " << what << " " << path << ": " << runtime::systemReason()
        << '\n';
    return false;
}

void warn(std::ostream& err, const std::string& text) {
    err << kSetupTool.name << ": warning: " << text << '\n';
}

}  // namespace

// The name is tried before the number, so a group whose name is all digits wins over the group
// with that id.
std::optional<SharingGroup> findGroup(const std::string& name) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        return SharingGroup{found->gr_gid, found->gr_name};
    }
    gid_t number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The whole text must be a number that fits gid_t: "12x" stops early and "-1" does not parse,
    // so neither finds a group.
    if (!name.empty() && error == std::errc{} && end == name.data() + name.size() &&
        getgrgid_r(number, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        // Carries the group's real name, so later messages show it even when a number was given.
        return SharingGroup{found->gr_gid, found->gr_name};
    }
    return std::nullopt;
}

bool prepareTableSetDirectory(const std::string& directory,
                              const std::optional<SharingGroup>& group, std::ostream& err) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0) {
        const mode_t mode = group ? kGroupDirectory : kPrivateDirectory;
        // Only a missing directory is made; after another stat error mkdir is not tried.
        if (errno != ENOENT || ::mkdir(directory.c_str(), mode) != 0) {
            return true;  // a directory that cannot be made: the tables' own opening says why
        }
        // mkdir takes the umask off the mode, so chmod sets it again in full: with umask 022 the
        // group would be left without write permission. The owner id -1 leaves the owner as it is.
        if ((group && ::chown(directory.c_str(), static_cast<uid_t>(-1), group->id) != 0) ||
            ::chmod(directory.c_str(), mode) != 0) {
            return fail(err, "set up", directory);
        }
        return true;
    }
    if (!group) {
        return true;  // a directory that is there keeps what it has
    }
    // Adds to the bits that are there and takes none away: 0755 becomes 02775. The set-group-id
    // bit makes files created here later take the directory's group.
    if (::chown(directory.c_str(), static_cast<uid_t>(-1), group->id) != 0 ||
        ::chmod(directory.c_str(), (status.st_mode & 07777) | S_ISGID | S_IRWXG) != 0) {
        return fail(err, "give the group " + group->name + " to", directory);
    }
    for (const std::string& file : store::tableSetFiles(directory)) {
        // Changed through a descriptor of the file itself: the group's members may write the
        // directory, and a name swapped for a link meanwhile must not lead the change elsewhere.
        const int descriptor =
            ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) {
            if (errno == ENOENT || errno == ELOOP) {
                continue;  // not there, or a link: not a file of the set
            }
            return fail(err, "give the group " + group->name + " to", file);
        }
        // Anything but a regular file is left unchanged and counts as done. O_NONBLOCK lets the
        // open above return at once even on a named pipe, so that this test is reached.
        const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
        const bool given =
            !regular || (::fchown(descriptor, static_cast<uid_t>(-1), group->id) == 0 &&
                         ::fchmod(descriptor, kGroupFile) == 0);
        // close may overwrite errno, which fail needs for its message.
        const int reason = errno;
        ::close(descriptor);
        if (!given) {
            errno = reason;
            return fail(err, "give the group " + group->name + " to", file);
        }
    }
    return true;
}

void warnAboutAccess(const std::string& directory, const std::string& wardenIni,
                     const std::optional<SharingGroup>& group, std::ostream& err) {
    struct stat status {};
    const std::vector<std::string> files = store::tableSetFiles(directory);
    for (const std::string& file : files) {
        // A file that cannot be examined is passed over without a word. Mode 0644 warns, 0640 does
        // not.
        if (::stat(file.c_str(), &status) == 0 && (status.st_mode & S_IROTH) != 0) {
            warn(err, file +
                          " can be read by every user of this machine (the tickets, the "
                          "PIN, the password verifiers and the audit trail)");
        }
    }
    // Relies on tableSetFiles returning at least one name, with the container first.
    const std::string& container = files.front();
    // Any bit for group or others silences this: root's 0600 warns, 0640 does not.
    if (!group && geteuid() == 0 && ::stat(container.c_str(), &status) == 0 &&
        (status.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
        warn(err,
             "the table set is root's alone, and no other user can use it; give the group "
             "of its users with --group NAME");
    }
    // The mode is tested before the file is searched, and either key entry is enough for the
    // warning.
    if (!wardenIni.empty() && ::stat(wardenIni.c_str(), &status) == 0 &&
        (status.st_mode & S_IROTH) != 0 &&
        (runtime::profile::find(wardenIni, store::kWardenSection, store::kFieldKeyEntry) ||
         runtime::profile::find(wardenIni, store::kWardenSection, store::kCryptKeyEntry))) {
        warn(err, wardenIni +
                      " holds FieldKey or CryptKey and can be read by every user of "
                      "this machine");
    }
}

}  // namespace warden::setup
