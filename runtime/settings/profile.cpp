// Profile (INI) reading, writing and the freshness cache; see profile.h.
//
// A read parses the whole file once into an index of folded (ASCII lower-case) section and entry
// names; the index keeps only the first section of each name and the first entry of each name
// within it. The cache holds one parsed file per requested path.
//
// Invariants of the cache: a parse with a watch (`watch` >= 0) was read after its directory's
// watch began, from a regular file with one name (or no file at all), and stays current until a
// drain reports an event that names the file (its requested name, in any letter case, since the
// look-up tolerates case) or its whole directory, or reports that events were lost. Every read
// drains first (once per ReadScope), so the hit path of a watched file takes the lock, makes one
// non-blocking read() of the event queue and three hash look-ups, and allocates nothing but the
// returned text. A parse without a watch is checked by one stat() per read against the identity,
// size and times it was read under, and only trusted while its change time is old enough.
//
// A write edits the file's bytes: it locates the lines by the same rules as the reader and
// changes or inserts only the one line it must, so every other byte stays as it was.
#include "runtime/settings/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "runtime/settings/directories.h"
#include "runtime/settings/directory_watch.h"
#include "runtime/settings/regular_file.h"
#include "runtime/text/text.h"

namespace warden::runtime::profile {
namespace {

constexpr off_t kLargestFile = static_cast<off_t>(kLargestProfile);
// File times within this many seconds of the clock are not trusted to reveal the next change.
constexpr time_t kUntrustedSeconds = 2;
// More distinct files than this and the cache starts afresh.
constexpr std::size_t kLargestCache = 64;

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

// Each byte in ASCII lower case, looked up: cheaper per byte than a comparison and a branch.
constexpr std::array<unsigned char, 256> kFolded = [] {
    std::array<unsigned char, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        table[byte] =
            static_cast<unsigned char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
    }
    return table;
}();

char foldedChar(char c) {
    return static_cast<char>(kFolded[static_cast<unsigned char>(c)]);
}

// Section and entry names are compared without regard to ASCII letter case: the index holds
// them folded, and a look-up hashes and compares the name as given, folding each byte on the way
// (FNV-1a: the names are short, and a hash the compiler inlines beats the library's general one).
// Not declared noexcept, so that the maps keep each node's hash instead of computing it again
// for the nodes a look-up passes.
struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        std::uint64_t hash = 0xcbf29ce484222325u;
        for (const char c : text) {
            hash = (hash ^ static_cast<unsigned char>(foldedChar(c))) * 0x100000001b3u;
        }
        return static_cast<std::size_t>(hash);
    }
};

struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view left, std::string_view right) const noexcept {
        if (left.size() != right.size()) {
            return false;
        }
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (foldedChar(left[i]) != foldedChar(right[i])) {
                return false;
            }
        }
        return true;
    }
};

template <typename Value>
using FoldedMap = std::unordered_map<std::string, Value, FoldedHash, FoldedEqual>;

template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

std::string_view trimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin])) {
        ++begin;
    }
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string folded(std::string_view name) {
    std::string result(name);
    for (char& c : result) {
        c = foldedChar(c);
    }
    return result;
}

std::string_view withoutQuotePair(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// One line of a file: its bytes without the line end, and where the next line starts.
struct Line {
    std::string_view text;
    std::size_t begin = 0;
    std::size_t end = 0;       // end of `text`
    std::size_t nextLine = 0;  // after the CR LF, LF or CR
};

// The UTF-8 byte-order mark that some editors put at the start of a file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Calls `visit(line)` for every line of `contents`; a final line without a line end counts. A
// byte-order mark at the start belongs to no line (a first line "[Section]" stays a section);
// a write keeps it where it is.
template <typename Visit>
void forEachLine(std::string_view contents, Visit&& visit) {
    std::size_t begin =
        contents.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    while (begin < contents.size()) {
        const auto lineEnd = contents.find_first_of("\r\n", begin);
        Line line;
        line.begin = begin;
        line.end = lineEnd == std::string_view::npos ? contents.size() : lineEnd;
        line.text = contents.substr(begin, line.end - begin);
        line.nextLine = line.end;
        if (line.nextLine < contents.size()) {
            const bool crlf = contents[line.nextLine] == '\r' &&
                              line.nextLine + 1 < contents.size() &&
                              contents[line.nextLine + 1] == '\n';
            line.nextLine += crlf ? 2 : 1;
        }
        if (!visit(line)) {
            return;
        }
        begin = line.nextLine;
    }
}

// What a line holds, by the reading rules of profile.h.
struct LineMeaning {
    enum class Kind { kNothing, kSection, kEntry } kind = Kind::kNothing;
    std::string_view name;   // section or entry name, trimmed
    std::string_view value;  // entry value, trimmed, quote pair dropped
    std::size_t valueOffset =
        0;  // where the value's text (after '=' and blanks) starts in the line
};

LineMeaning classify(std::string_view line) {
    LineMeaning meaning;
    const std::string_view trimmed = trimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';') {
        return meaning;
    }
    if (trimmed.front() == '[') {
        const auto close = trimmed.find(']');
        if (close != std::string_view::npos) {
            meaning.kind = LineMeaning::Kind::kSection;
            meaning.name = trimBlanks(trimmed.substr(1, close - 1));
        }
        return meaning;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return meaning;
    }
    meaning.name = trimBlanks(line.substr(0, equals));
    if (meaning.name.empty()) {
        return meaning;
    }
    meaning.kind = LineMeaning::Kind::kEntry;
    const std::string_view rawValue = line.substr(equals + 1);
    const auto valueStart = rawValue.find_first_not_of(" \t");
    meaning.valueOffset =
        valueStart == std::string_view::npos ? line.size() : equals + 1 + valueStart;
    meaning.value = withoutQuotePair(trimBlanks(rawValue));
    return meaning;
}

struct Section {
    std::vector<std::string> entryNames;  // first spelling, file order
    FoldedMap<std::string> values;        // folded entry name -> value
};

struct ParsedProfile {
    FoldedMap<Section> sections;  // folded section name -> first section of that name
};

ParsedProfile parse(std::string_view contents) {
    ParsedProfile profile;
    Section* current = nullptr;
    forEachLine(contents, [&](const Line& line) {
        const LineMeaning meaning = classify(line.text);
        if (meaning.kind == LineMeaning::Kind::kSection) {
            auto [position, added] = profile.sections.try_emplace(folded(meaning.name));
            current = added ? &position->second : nullptr;
        } else if (meaning.kind == LineMeaning::Kind::kEntry && current != nullptr) {
            if (current->values.try_emplace(folded(meaning.name), meaning.value).second) {
                current->entryNames.emplace_back(meaning.name);
            }
        }
        return true;
    });
    return profile;
}

struct Signature {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static Signature of(const struct stat& status) {
        return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    }
    bool operator==(const Signature& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
    // True when the change time is old enough that a later change must show in it. The kernel
    // sets the change time at every change, also when a program sets the modification time
    // (even to the future), so it alone decides.
    bool oldEnough(const timespec& now) const {
        return changed.tv_sec + kUntrustedSeconds < now.tv_sec;
    }
};

std::optional<Signature> statPath(const char* path) {
    struct stat status {};
    if (::stat(path, &status) != 0) {
        return std::nullopt;
    }
    return Signature::of(status);
}

bool matches(const std::string& path, const Signature& expected) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && Signature::of(status) == expected;
}

bool absent(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) != 0;
}

timespec wallClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// A file descriptor that closes itself.
class FileHandle {
  public:
    explicit FileHandle(int descriptor) : descriptor_(descriptor) {}
    ~FileHandle() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }

  private:
    int descriptor_;
};

// The contents of a regular file and the signature they were read under; nullopt when the file
// cannot be opened, is not a regular file or is too large, and then `problem` says why.
// `stable` is false when the file changed while it was read.
struct FileContents {
    std::string bytes;
    Signature signature;
    bool stable = true;
};

std::string largestProfileText() {
    return "larger than " + std::to_string(kLargestProfile) + " bytes";
}

std::optional<FileContents> readFile(const std::string& path, std::string& problem) {
    // Opened without blocking, so that a named pipe or a device is refused instead of waited
    // for; it is a regular file (or refused) before anything is read.
    struct stat before {};
    const FileHandle file(openRegularFile(path, before, problem));
    if (file.get() < 0) {
        return std::nullopt;
    }
    if (before.st_size > kLargestFile) {
        problem = largestProfileText();
        return std::nullopt;
    }
    FileContents contents;
    contents.signature = Signature::of(before);
    contents.bytes.resize(static_cast<std::size_t>(before.st_size));
    std::size_t filled = 0;
    while (true) {
        if (filled == contents.bytes.size()) {
            if (contents.bytes.size() >= static_cast<std::size_t>(kLargestFile)) {
                problem = largestProfileText();
                return std::nullopt;
            }
            contents.bytes.resize(contents.bytes.size() + 4096);  // the file grew meanwhile
        }
        const ssize_t count =
            ::read(file.get(), contents.bytes.data() + filled, contents.bytes.size() - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            problem = systemReason();
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    contents.bytes.resize(filled);
    struct stat after {};
    contents.stable =
        ::fstat(file.get(), &after) == 0 && Signature::of(after) == contents.signature;
    return contents;
}

// `file` as the path to open: a bare name lies in the system directory.
std::string pathOf(std::string_view file) {
    if (file.find('/') == std::string_view::npos) {
        return joinPath(systemDirectory(), file);
    }
    return std::string(file);
}

std::string directoryOf(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

std::string_view lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// True when every change of the file at `path` raises an event in its directory: it is a
// regular file with one name, or it does not exist (its creation raises one). A file reached
// through a symbolic link, or with a second hard link elsewhere, can be changed without an
// event there.
bool changesShowInItsDirectory(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

// One parsed file and what it takes to know that it is still current.
struct CachedFile {
    std::string name;          // the requested name's last component, which events name
    std::string resolvedPath;  // the file read (after the case-insensitive look-up); empty: none
    Signature signature;       // of resolvedPath, or of the directory when there was no file
    std::string directory;     // checked instead of the file when there was none
    bool directoryMissing = false;  // there was no file because there was no directory
    int watch = -1;                 // >= 0: the watch of the directory, which vouches for the parse
    bool unchanged = true;          // watched: no event has named the file since it was read
    bool trusted = false;  // not watched: the times were old enough to show the next change
    std::string problem;   // why a file that is there could not be read; empty: none
    ParsedProfile profile;
};

// Per thread: the depth of nested ReadScopes and whether the outermost one checked already.
struct ScopeState {
    int depth = 0;
    bool checked = false;
};
thread_local ScopeState scope;

class ProfileCache {
  public:
    ProfileCache() { recent_.fill(files_.end()); }

    // Runs `use(profile)` on the current parse of `file`, under the cache lock.
    template <typename Use>
    auto withProfile(std::string_view file, Use&& use) {
        return withFile(file, [&](const CachedFile& cached) { return use(cached.profile); });
    }

    // Runs `use(cached)` on the current state of `file`, under the cache lock.
    template <typename Use>
    auto withFile(std::string_view file, Use&& use) {
        const std::lock_guard guard(lock_);
        ScopeState& thisThread = scope;
        if (thisThread.depth == 0 || !thisThread.checked) {
            takeChanges();
            thisThread.checked = thisThread.depth > 0;
        }
        const std::string_view requested = requestedPath(file);
        auto position = find(requested);
        if (position == files_.end() || !current(position->first, position->second)) {
            position = load(std::string(requested));
        }
        remember(position);
        return use(position->second);
    }

    void forget(std::string_view requested) {
        const std::lock_guard guard(lock_);
        generation_.fetch_add(1, std::memory_order_relaxed);
        if (const auto position = files_.find(requested); position != files_.end()) {
            files_.erase(position);
            recent_.fill(files_.end());
        }
    }

    std::uint64_t generation() const { return generation_.load(std::memory_order_relaxed); }

  private:
    using Position = TextMap<CachedFile>::iterator;

    // Most reads go to one of the few files read last; those need no hash look-up.
    Position find(std::string_view requested) {
        for (const Position& position : recent_) {
            if (position != files_.end() && position->first == requested) {
                return position;
            }
        }
        return files_.find(requested);
    }

    void remember(Position position) {
        if (recent_.front() == position) {
            return;
        }
        std::size_t slot = 1;
        while (slot + 1 < recent_.size() && recent_[slot] != position) {
            ++slot;
        }
        std::move_backward(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(slot),
                           recent_.begin() + static_cast<std::ptrdiff_t>(slot) + 1);
        recent_.front() = position;
    }

    // `file` as the path to open: a bare name lies in the system directory. Built in a buffer
    // reused from call to call.
    std::string_view requestedPath(std::string_view file) {
        if (file.find('/') != std::string_view::npos) {
            return file;
        }
        const std::string& directory = systemDirectoryNow();
        if (pathMadeIn_ == systemDirectoryMade_ && pathName_ == file) {
            return path_;  // the same bare name in the same system directory as last time
        }
        pathMadeIn_ = systemDirectoryMade_;
        pathName_.assign(file);
        path_.assign(directory);
        if (!path_.empty() && path_.back() != '/') {
            path_.push_back('/');
        }
        path_.append(file);
        return path_;
    }

    // The system directory as systemDirectory() gives it. While $WINDIR names it, the directory
    // depends on that value alone, so it is kept until the value changes. Another directory
    // makes every bare name another file: the generation changes.
    const std::string& systemDirectoryNow() {
        const char* windir = std::getenv("WINDIR");
        if (windir == nullptr || *windir == '\0') {
            windirOfDirectory_.reset();
            takeSystemDirectory(systemDirectory());
        } else if (!windirOfDirectory_ || *windirOfDirectory_ != windir) {
            windirOfDirectory_ = windir;
            takeSystemDirectory(systemDirectory());
        }
        return systemDirectory_;
    }

    void takeSystemDirectory(std::string directory) {
        ++systemDirectoryMade_;
        if (directory != systemDirectory_) {
            systemDirectory_ = std::move(directory);
            generation_.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // Marks the files that the pending change events name as changed.
    void takeChanges() {
        const bool complete = watch_.drain(onChange_);
        if (!complete) {
            for (auto& [path, cached] : files_) {
                if (cached.watch >= 0) {
                    cached.unchanged = false;
                }
            }
        }
    }

    void changed(const DirectoryWatch::Change& change) {
        for (auto& [path, cached] : files_) {
            if (cached.watch == change.watch &&
                (change.name.empty() || equalsIgnoringAsciiCase(change.name, cached.name))) {
                cached.unchanged = false;
            }
        }
    }

    static bool current(const std::string& requested, const CachedFile& cached) {
        if (cached.watch >= 0) {
            return cached.unchanged;
        }
        if (cached.directoryMissing) {
            return absent(cached.directory);  // no file can appear before its directory does
        }
        if (!cached.trusted) {
            return false;
        }
        if (cached.resolvedPath.empty()) {
            return absent(requested) && matches(cached.directory, cached.signature);
        }
        if (cached.resolvedPath == requested) {  // read under its exact name
            return matches(cached.resolvedPath, cached.signature);
        }
        return absent(requested) && matches(cached.resolvedPath, cached.signature);
    }

    Position load(std::string requested) {
        generation_.fetch_add(1, std::memory_order_relaxed);
        if (files_.size() >= kLargestCache) {
            files_.clear();
            watch_.reset();
        }
        recent_.fill(files_.end());  // insertion may rehash
        CachedFile cached;
        cached.name = lastComponent(requested);
        cached.directory = directoryOf(requested);
        // The watch starts before the file is read, so any change after the read raises an
        // event that the next read takes.
        cached.watch = watch_.watch(cached.directory);
        cached.resolvedPath = findFile(requested);
        bool stable = true;
        if (std::optional<Signature> found = statPath(cached.resolvedPath.c_str())) {
            std::optional<FileContents> contents = readFile(cached.resolvedPath, cached.problem);
            if (contents) {
                cached.profile = parse(contents->bytes);
                cached.signature = contents->signature;
                stable = contents->stable;
            } else {
                cached.signature = *found;  // unreadable: behaves as empty until it changes
            }
        } else {
            // A name that is there but leads nowhere readable (a link loop, say) is a problem;
            // a directory this user may not search hides whether the file is there at all.
            const int reason = errno;
            if (struct stat link{};
                reason != ENOENT && reason != ENOTDIR && ::lstat(requested.c_str(), &link) == 0) {
                cached.problem = systemReason(reason);
            }
            cached.resolvedPath.clear();
            const std::optional<Signature> directory = statPath(cached.directory.c_str());
            cached.directoryMissing = !directory;
            if (directory) {
                cached.signature = *directory;
            }
        }
        if (cached.watch >= 0 &&
            !changesShowInItsDirectory(cached.resolvedPath.empty() ? requested
                                                                   : cached.resolvedPath)) {
            cached.watch = -1;
        }
        cached.unchanged = stable;
        cached.trusted = stable && cached.signature.oldEnough(wallClock());
        auto [position, added] = files_.insert_or_assign(std::move(requested), std::move(cached));
        return position;
    }

    std::mutex lock_;
    std::atomic<std::uint64_t> generation_{0};  // one more at every parse made or dropped
    DirectoryWatch watch_;
    const DirectoryWatch::ChangeHandler onChange_ = [this](const DirectoryWatch::Change& change) {
        changed(change);
    };
    TextMap<CachedFile> files_;
    std::array<Position, 4> recent_;  // the files read last, most recent first; end() when unused
    std::string path_;
    std::string pathName_;          // the bare name path_ was made for
    std::uint64_t pathMadeIn_ = 0;  // the systemDirectoryMade_ it was made in
    std::string systemDirectory_;
    std::uint64_t systemDirectoryMade_ = 0;         // how often systemDirectory_ was made; 0: never
    std::optional<std::string> windirOfDirectory_;  // the $WINDIR systemDirectory_ was made from
};

ProfileCache& cache() {
    static ProfileCache instance;
    return instance;
}

// --- writing ---------------------------------------------------------------------------------

bool holdsLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The value as it must be written so that a read gives it back exactly: wrapped in quotes when
// its ends are blank or it is itself wrapped in quotes.
std::string storedValue(std::string_view value) {
    const bool blankEnds = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                              value.back() == ' ' || value.back() == '\t');
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (blankEnds || quoted) {
        return "\"" + std::string(value) + "\"";
    }
    return std::string(value);
}

std::string_view lineEndOf(std::string_view contents) {
    const auto end = contents.find_first_of("\r\n");
    if (end == std::string_view::npos) {
        return "\n";
    }
    if (contents[end] == '\r') {
        return end + 1 < contents.size() && contents[end + 1] == '\n' ? "\r\n" : "\r";
    }
    return "\n";
}

// The new contents of a file that held `contents`, with `entry` in `section` set to `value`.
std::string withEntry(std::string_view contents, std::string_view section, std::string_view entry,
                      std::string_view value) {
    const std::string_view lineEnd = lineEndOf(contents);
    const std::string stored = storedValue(value);

    bool inSection = false;
    bool sectionFound = false;
    std::optional<std::size_t> replaceFrom;  // value start of the matching entry's line
    std::size_t replaceTo = 0;
    std::size_t insertAt = 0;  // after the last non-blank line of the matching section
    bool insertNeedsLineEnd = false;
    forEachLine(contents, [&](const Line& line) {
        const LineMeaning meaning = classify(line.text);
        if (meaning.kind == LineMeaning::Kind::kSection) {
            if (inSection) {
                return false;  // the first matching section has ended
            }
            inSection = equalsIgnoringAsciiCase(meaning.name, section);
            if (inSection) {
                sectionFound = true;
                insertAt = line.nextLine;
                insertNeedsLineEnd = line.nextLine == line.end;
            }
            return true;
        }
        if (!inSection) {
            return true;
        }
        if (meaning.kind == LineMeaning::Kind::kEntry &&
            equalsIgnoringAsciiCase(meaning.name, entry)) {
            replaceFrom = line.begin + meaning.valueOffset;
            replaceTo = line.end;
            return false;
        }
        const std::string_view trimmed = trimBlanks(line.text);
        if (!trimmed.empty() && trimmed.front() != ';') {
            insertAt = line.nextLine;
            insertNeedsLineEnd = line.nextLine == line.end;
        }
        return true;
    });

    std::string result;
    result.reserve(contents.size() + section.size() + entry.size() + stored.size() + 16);
    if (replaceFrom) {
        result.append(contents.substr(0, *replaceFrom));
        result.append(stored);
        result.append(contents.substr(replaceTo));
        return result;
    }
    const std::string entryLine = std::string(entry) + "=" + stored;
    if (sectionFound) {
        result.append(contents.substr(0, insertAt));
        if (insertNeedsLineEnd) {
            result.append(lineEnd);
        }
        result.append(entryLine).append(lineEnd);
        result.append(contents.substr(insertAt));
        return result;
    }
    result.append(contents);
    if (!contents.empty()) {
        if (contents.back() != '\n' && contents.back() != '\r') {
            result.append(lineEnd);
        }
        result.append(lineEnd);
    }
    result.append("[").append(section).append("]").append(lineEnd);
    result.append(entryLine).append(lineEnd);
    return result;
}

// How long a write waits for another program's write of a file of the same directory.
constexpr auto kLockWait = std::chrono::seconds(5);

// The turn of one writer among the programs that rewrite INI files of one directory: a lock
// (flock) on the directory, held from reading the old contents until the new file is in place,
// so that each rewrite starts from the one before and none is lost. A directory that cannot be
// locked at all (not readable, or a file system without locks) is written without a turn, as
// it was before there was one; a turn not given within kLockWait is not taken (held() false).
class DirectoryTurn {
  public:
    explicit DirectoryTurn(const std::string& directory)
        : directory_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (directory_.get() < 0) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        while (::flock(directory_.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                return;  // no locks here
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                held_ = false;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool held() const { return held_; }

  private:
    FileHandle directory_;  // closing it lets the lock go
    bool held_ = true;
};

// Makes a new file beside `target` exclusively (never through a link), created with `mode`
// less the umask; its descriptor and name, or -1 when none can be made.
int createBeside(const std::string& target, mode_t mode, std::string& name) {
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 8> random{};
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
            return -1;
        }
        name = target + ".";
        for (const unsigned char byte : random) {
            name.push_back(kLetters[byte % kLetters.size()]);
        }
        const int file =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file >= 0 || errno != EEXIST) {
            return file;
        }
    }
    return -1;
}

// Writes `contents` to `target` (a path without a link as its last part) through a temporary
// file beside it and a rename. A replaced file's mode and group are kept (replacementMode()
// when the group cannot be); a new file's mode is 0666 less the umask, as any program's.
bool replaceFile(const std::string& target, std::string_view contents) {
    struct stat original {};
    const bool replacing = ::stat(target.c_str(), &original) == 0;
    std::string temporary;
    FileHandle file(createBeside(target, replacing ? 0600 : 0666, temporary));
    if (file.get() < 0) {
        return false;
    }
    bool written = true;
    if (replacing) {
        written = giveReplacementAccess(file.get(), original);
    }
    written = written && writeAll(file.get(), contents);
    written = written && ::fsync(file.get()) == 0;
    written = ::close(file.release()) == 0 && written;
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool acceptableNames(std::string_view section, std::string_view entry, std::string_view value) {
    if (section.empty() || entry.empty() || holdsLineBreakOrNul(section) ||
        holdsLineBreakOrNul(entry) || holdsLineBreakOrNul(value)) {
        return false;
    }
    return section.find(']') == std::string_view::npos &&
           entry.find('=') == std::string_view::npos && entry.front() != ';' &&
           entry.front() != '[';
}

// The value of `entry` in `section` of a parsed file (the cache lock must be held); nothing when
// it is missing.
const std::string* valueIn(const ParsedProfile& profile, std::string_view section,
                           std::string_view entry) {
    const auto found = profile.sections.find(trimBlanks(section));
    if (found == profile.sections.end()) {
        return nullptr;
    }
    const auto stored = found->second.values.find(trimBlanks(entry));
    return stored == found->second.values.end() ? nullptr : &stored->second;
}

}  // namespace

bool findInto(std::string_view file, std::string_view section, std::string_view entry,
              std::string& value) {
    return cache().withProfile(file, [&](const ParsedProfile& profile) {
        const std::string* stored = valueIn(profile, section, entry);
        if (stored == nullptr) {
            return false;
        }
        value.assign(*stored);
        return true;
    });
}

std::optional<std::string> find(std::string_view file, std::string_view section,
                                std::string_view entry) {
    std::string value;
    if (!findInto(file, section, entry, value)) {
        return std::nullopt;
    }
    return value;
}

bool findInto(std::string_view file, std::string_view section, std::string_view entry,
              std::string& value, bool& unreadable) {
    return cache().withFile(file, [&](const CachedFile& cached) {
        unreadable = !cached.problem.empty();
        const std::string* stored = valueIn(cached.profile, section, entry);
        if (stored == nullptr) {
            return false;
        }
        value.assign(*stored);
        return true;
    });
}

std::uint64_t generation() {
    return cache().generation();
}

std::optional<std::string> readProblem(std::string_view file) {
    return cache().withFile(file, [](const CachedFile& cached) -> std::optional<std::string> {
        if (cached.problem.empty()) {
            return std::nullopt;
        }
        return cached.problem;
    });
}

std::string getString(std::string_view file, std::string_view section, std::string_view entry,
                      std::string_view defaultValue) {
    std::optional<std::string> value = find(file, section, entry);
    return value ? std::move(*value) : std::string(defaultValue);
}

int32_t getInt(std::string_view file, std::string_view section, std::string_view entry,
               int32_t defaultValue) {
    const std::optional<std::string> value = find(file, section, entry);
    if (!value) {
        return defaultValue;
    }
    std::string_view text = trimBlanks(*value);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        number = std::min<int64_t>(number * 10 + (c - '0'), int64_t{INT32_MAX} + 1);
    }
    number = negative ? -number : std::min<int64_t>(number, INT32_MAX);
    return static_cast<int32_t>(number);
}

std::vector<std::string> entryNames(std::string_view file, std::string_view section) {
    ProfileCache& files = cache();
    return files.withProfile(file, [&](const ParsedProfile& profile) {
        const auto found = profile.sections.find(trimBlanks(section));
        return found == profile.sections.end() ? std::vector<std::string>{}
                                               : found->second.entryNames;
    });
}

ReadScope::ReadScope() {
    if (scope.depth++ == 0) {
        scope.checked = false;
    }
}

ReadScope::~ReadScope() {
    --scope.depth;
}

bool writeString(std::string_view file, std::string_view section, std::string_view entry,
                 std::string_view value) {
    section = trimBlanks(section);
    entry = trimBlanks(entry);
    if (!acceptableNames(section, entry, value)) {
        return false;
    }
    // Writes of this process go one at a time, so that none is lost to another's rewrite; writes
    // of other processes take turns with them by the directory's lock.
    static std::mutex writeLock;
    const std::lock_guard guard(writeLock);
    const std::string requested = pathOf(file);
    const std::string path = findFile(requested);
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {  // write through a symbolic link
        target = real;
        std::free(real);
    }
    const DirectoryTurn turn(directoryOf(target));
    if (!turn.held()) {
        return false;
    }
    std::string contents;
    if (statPath(target.c_str())) {
        std::string problem;
        std::optional<FileContents> existing = readFile(target, problem);
        if (!existing) {
            return false;
        }
        contents = std::move(existing->bytes);
    } else if (struct stat link{}; ::lstat(target.c_str(), &link) == 0) {
        return false;  // a link that leads nowhere readable (a loop, say) is not replaced
    }
    const bool written = replaceFile(target, withEntry(contents, section, entry, value));
    cache().forget(requested);
    return written;
}

}  // namespace warden::runtime::profile
