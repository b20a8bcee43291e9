// warden-stress: what users of a shared table set fear most, tried and measured on a table set
// of its own.
//
//   warden-stress crash [--kills N] [--directory DIR] [--engine sqlite|postgresql]
//       Rounds of writer processes (audit entries, access records, PINs, texts in a table-form
//       language file), each killed with SIGKILL at a random moment. After every round: the
//       table set opens at once without manual help, SQLite's integrity check is clean, and
//       every write a writer was told was done is there exactly once. Prints kills, reopen
//       failures and lost writes.
//   warden-stress contention [--seconds S] [--audit N] [--pins N] [--texts N]
//                            [--pin-readers N] [--text-readers N] [--directory DIR]
//                            [--engine sqlite|postgresql]
//       First one writer of each kind alone (the uncontended time of one write), then all of
//       them at once with the readers for S seconds. Prints records per second, the waits
//       (the duration of each call) and their percentiles against the uncontended time, the
//       failures by message, and checks every acknowledged write as above.
//   warden-stress verify --directory DIR [--uri URI]
//       The checks above on a table set kept with --directory, against its writers' logs.
//
// With --engine postgresql the security tables live in a new database of the server that
// $WARDEN_TEST_POSTGRES_HOST names (run through scripts/with-postgres), dropped at the end; the
// language file and the logs stay in the directory.
//   warden-stress worker ...   one writer or reader (started by the two above).
//
// Without --directory the table set lives in a new directory under $TMPDIR (or /tmp), removed
// at the end. The exit status is 0 when nothing was lost, duplicated, damaged or stuck, and no
// reopen failed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/verify.h"
#include "tests/stress/workers.h"

namespace warden::stress {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The options of a command line: "--name value" pairs.
class Arguments {
  public:
    Arguments(int argc, char** argv, int first) {
        for (int i = first; i + 1 < argc; i += 2) {
            std::string name = argv[i];
            if (name.rfind("--", 0) != 0) {
                throw std::invalid_argument("unexpected argument " + name);
            }
            values_[name.substr(2)] = argv[i + 1];
        }
        if ((argc - first) % 2 != 0) {
            throw std::invalid_argument(std::string("no value for ") + argv[argc - 1]);
        }
    }
    std::string text(const std::string& name, const std::string& otherwise = {}) const {
        const auto found = values_.find(name);
        return found == values_.end() ? otherwise : found->second;
    }
    long number(const std::string& name, long otherwise) const {
        const auto found = values_.find(name);
        return found == values_.end() ? otherwise : std::stol(found->second);
    }

  private:
    std::map<std::string, std::string> values_;
};

// Exit status for a PostgreSQL run with no server to run on (CTest counts it as skipped, except
// in CI, where a missing server is a failure).
constexpr int kNoServer = 77;
struct NoServer : std::runtime_error {
    NoServer() : std::runtime_error("no PostgreSQL server: run through scripts/with-postgres") {}
};

// The table set's place: its directory (the one given, or a new one removed at the end), and
// with PostgreSQL a new database on the server whose socket directory $WARDEN_TEST_POSTGRES_HOST
// names (scripts/with-postgres starts one), dropped at the end.
class TableSetDirectory {
  public:
    TableSetDirectory(const std::string& given, const std::string& engine) {
        if (!given.empty()) {
            path_ = fs::absolute(given).string();
            fs::create_directories(path_);
        } else {
            const char* base = std::getenv("TMPDIR");
            std::string pattern =
                std::string(base && *base ? base : "/tmp") + "/warden-stress.XXXXXX";
            if (mkdtemp(pattern.data()) == nullptr) {
                throw std::runtime_error("cannot make a directory under " + pattern);
            }
            path_ = pattern;
            owned_ = true;
        }
        place_ = {path_, path_};
        if (engine == "postgresql") {
            const char* host = std::getenv("WARDEN_TEST_POSTGRES_HOST");
            if (host == nullptr || *host == '\0') {
                throw NoServer();
            }
            database_ = "warden_stress_" + std::to_string(getpid());
            serverQuery(uriOf(host, "postgres"), "CREATE DATABASE " + database_);
            place_.tables = uriOf(host, database_);
            host_ = host;
        } else if (engine != "sqlite") {
            throw std::invalid_argument("no engine " + engine);
        }
        fs::create_directories(path_ + "/logs");
        prepareTableSet(place_);
        enter(path_);
    }
    // Makes `path` the current directory (where Warden.Ini is read) and the system directory
    // (where WIN.INI is read) of this process and of the workers it starts.
    static void enter(const std::string& path) {
        fs::current_path(path);
        setenv("WINDIR", path.c_str(), 1);
    }
    static std::string uriOf(const std::string& host, const std::string& database) {
        return "postgresql:///" + database + "?host=" + host + "&user=warden";
    }
    ~TableSetDirectory() {
        if (!database_.empty()) {
            try {
                serverQuery(uriOf(host_, "postgres"),
                            "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
            } catch (const std::exception&) {
                // the server goes with its directory when scripts/with-postgres ends
            }
        }
        if (owned_) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    TableSetDirectory(const TableSetDirectory&) = delete;
    TableSetDirectory& operator=(const TableSetDirectory&) = delete;

    const std::string& path() const { return path_; }
    const Place& place() const { return place_; }
    const char* engineName() const { return place_.onServer() ? "PostgreSQL" : "SQLite"; }
    std::string log(WorkerKind kind, int id) const {
        return path_ + "/logs/" + std::string(workerKindName(kind)) + "-" + std::to_string(id);
    }

  private:
    std::string path_;
    bool owned_ = false;
    Place place_;
    std::string database_;
    std::string host_;
};

struct Spawned {
    pid_t pid = 0;
    WorkerKind kind;
    int id = 0;
    std::string log;
    std::string latencies;
};

Spawned spawn(const TableSetDirectory& directory, WorkerKind kind, int id, milliseconds duration,
              int readsFrom, bool recordLatencies) {
    Spawned worker{0, kind, id, directory.log(kind, id),
                   recordLatencies ? directory.log(kind, id) + ".lat" : std::string()};
    std::vector<std::string> arguments = {"warden-stress",  "worker",
                                          "--kind",         std::string(workerKindName(kind)),
                                          "--id",           std::to_string(id),
                                          "--directory",    directory.path(),
                                          "--log",          worker.log,
                                          "--milliseconds", std::to_string(duration.count()),
                                          "--reads-from",   std::to_string(readsFrom)};
    if (recordLatencies) {
        arguments.insert(arguments.end(), {"--latencies", worker.latencies});
    }
    std::fflush(nullptr);
    worker.pid = fork();
    if (worker.pid < 0) {
        throw std::runtime_error("cannot start a worker");
    }
    if (worker.pid == 0) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    return worker;
}

// Waits for a worker; false when it did not end as `expected` says (killed by SIGKILL, or ended
// by itself with status 0).
bool reap(const Spawned& worker, bool killed, std::string& problem) {
    int status = 0;
    waitpid(worker.pid, &status, 0);
    const bool asExpected = killed ? (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                                   : (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (!asExpected) {
        std::ostringstream text;
        text << workerKindName(worker.kind) << " " << worker.id << " ended with "
             << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                     : "status " + std::to_string(WEXITSTATUS(status)));
        problem = text.str();
    }
    return asExpected;
}

void report(const char* what, const Verification& result) {
    std::printf(
        "%-22s acknowledged %lld, lost %lld, duplicated %lld, reopen failures %d, "
        "integrity failures %d\n",
        what, static_cast<long long>(result.acknowledged), static_cast<long long>(result.lost),
        static_cast<long long>(result.duplicated), result.reopenFailures, result.integrityFailures);
    for (const std::string& problem : result.problems) {
        std::printf("  %s\n", problem.c_str());
    }
}

bool clean(const Verification& result) {
    return result.lost == 0 && result.duplicated == 0 && result.reopenFailures == 0 &&
           result.integrityFailures == 0;
}

std::vector<WriterRecord> writerRecords(const std::vector<Spawned>& workers) {
    std::vector<WriterRecord> writers;
    for (const Spawned& worker : workers) {
        if (isWriter(worker.kind)) {
            writers.push_back({worker.kind, worker.id, worker.log});
        }
    }
    return writers;
}

// --- crash ---------------------------------------------------------------------------------------

int crash(const Arguments& arguments) {
    const long kills = arguments.number("kills", 200);
    const TableSetDirectory directory(arguments.text("directory"),
                                      arguments.text("engine", "sqlite"));
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(1, 250);  // milliseconds after the start
    const WorkerKind kinds[] = {WorkerKind::Audit, WorkerKind::Access, WorkerKind::Pin,
                                WorkerKind::Texts};
    std::vector<Spawned> everyone;
    Verification total;
    long killed = 0;
    int earlyEnds = 0;
    int nextId = 1;
    while (killed < kills) {
        std::vector<Spawned> round;
        std::vector<Clock::time_point> deadlines;
        for (const WorkerKind kind : kinds) {
            round.push_back(spawn(directory, kind, nextId++, milliseconds(0), 0, false));
            deadlines.push_back(Clock::now() + milliseconds(moment(random)));
        }
        for (std::size_t done = 0; done < round.size(); ++done) {
            const auto next = std::min_element(deadlines.begin(), deadlines.end());
            std::this_thread::sleep_until(*next);
            kill(round[static_cast<std::size_t>(next - deadlines.begin())].pid, SIGKILL);
            *next = Clock::time_point::max();
            ++killed;
        }
        for (const Spawned& worker : round) {
            std::string problem;
            if (!reap(worker, true, problem)) {
                ++earlyEnds;
                std::printf("  %s\n", problem.c_str());
            }
        }
        // The next program comes first: nothing of the killed writers may hold it up.
        Verification after = checkReopen(directory.place());
        after.add(checkIntegrity(directory.place()));
        after.add(checkWrites(directory.place(), writerRecords(round)));
        if (!clean(after)) {
            report("after a round:", after);
        }
        total.reopenFailures += after.reopenFailures;
        total.integrityFailures += after.integrityFailures;
        everyone.insert(everyone.end(), round.begin(), round.end());
    }
    const Verification final = checkWrites(directory.place(), writerRecords(everyone));
    total.acknowledged = final.acknowledged;
    total.lost = final.lost;
    total.duplicated = final.duplicated;
    total.problems = final.problems;
    std::printf("kills %ld (%s), writers ended early %d\n", killed, directory.engineName(),
                earlyEnds);
    report("after all rounds:", total);
    return clean(total) && earlyEnds == 0 ? 0 : 1;
}

// --- contention ----------------------------------------------------------------------------------

std::vector<std::uint32_t> latencies(const std::vector<Spawned>& workers, WorkerKind kind) {
    std::vector<std::uint32_t> all;
    for (const Spawned& worker : workers) {
        if (worker.kind != kind || worker.latencies.empty()) {
            continue;
        }
        std::ifstream in(worker.latencies, std::ios::binary);
        std::uint32_t value = 0;
        while (in.read(reinterpret_cast<char*>(&value), sizeof value)) {
            all.push_back(value);
        }
    }
    std::sort(all.begin(), all.end());
    return all;
}

double percentileMs(const std::vector<std::uint32_t>& sorted, double fraction) {
    if (sorted.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return sorted[at] / 1000.0;
}

std::size_t lineCount(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// Runs `workers` (started already) to their end; kills and counts the ones still running
// `grace` after they should have ended.
int finish(std::vector<Spawned>& workers, milliseconds duration, milliseconds grace) {
    const auto giveUp = Clock::now() + duration + grace;
    int stuck = 0;
    for (const Spawned& worker : workers) {
        int status = 0;
        while (waitpid(worker.pid, &status, WNOHANG) == 0) {
            if (Clock::now() > giveUp) {
                kill(worker.pid, SIGKILL);
                waitpid(worker.pid, &status, 0);
                ++stuck;
                std::printf("  %s %d was stuck and was killed\n",
                            std::string(workerKindName(worker.kind)).c_str(), worker.id);
                break;
            }
            std::this_thread::sleep_for(milliseconds(20));
        }
    }
    return stuck;
}

int contention(const Arguments& arguments) {
    const milliseconds duration(arguments.number("seconds", 30) * 1000);
    const milliseconds alone(std::min<long>(3000, std::max<long>(500, duration.count() / 10)));
    const milliseconds grace(20000);
    const TableSetDirectory directory(arguments.text("directory"),
                                      arguments.text("engine", "sqlite"));
    int nextId = 1;

    // Each kind of writer alone: the time of one uncontended write.
    std::vector<Spawned> baseline;
    std::map<WorkerKind, double> aloneMs;
    for (const WorkerKind kind : {WorkerKind::Audit, WorkerKind::Pin, WorkerKind::Texts}) {
        std::vector<Spawned> one = {spawn(directory, kind, nextId++, alone, 0, true)};
        finish(one, alone, grace);
        aloneMs[kind] = percentileMs(latencies(one, kind), 0.5);
        baseline.push_back(one.front());
    }

    const struct {
        WorkerKind kind;
        long count;
    } plan[] = {{WorkerKind::Audit, arguments.number("audit", 3)},
                {WorkerKind::Pin, arguments.number("pins", 2)},
                {WorkerKind::Texts, arguments.number("texts", 3)},
                {WorkerKind::PinReader, arguments.number("pin-readers", 2)},
                {WorkerKind::TextReader, arguments.number("text-readers", 2)}};
    const int firstPin = baseline[1].id;
    const int firstTexts = baseline[2].id;
    std::vector<Spawned> workers;
    for (const auto& [kind, count] : plan) {
        for (long i = 0; i < count; ++i) {
            const int readsFrom = kind == WorkerKind::PinReader ? firstPin : firstTexts;
            workers.push_back(spawn(directory, kind, nextId++, duration, readsFrom, true));
        }
    }
    const int stuck = finish(workers, duration, grace);

    const double seconds = static_cast<double>(duration.count()) / 1000.0;
    std::printf("%d processes for %.0f s (%s)\n", static_cast<int>(workers.size()), seconds,
                directory.engineName());
    std::printf("%-12s %5s %9s %9s %15s %8s %8s %8s %8s %8s %7s\n", "kind", "procs", "records",
                "per s", "per s each", "p50 ms", "p90 ms", "p99 ms", "max ms", "alone ms",
                "p99/al");
    std::map<std::string, int> failures;
    double slowestWriter = 0;
    double fastestWriter = 0;
    for (const auto& [kind, count] : plan) {
        double least = 1e18;
        double most = 0;
        std::size_t records = 0;
        for (const Spawned& worker : workers) {
            if (worker.kind != kind) {
                continue;
            }
            const std::size_t done =
                isWriter(kind) ? lineCount(worker.log) : latencies({worker}, kind).size();
            records += done;
            least = std::min(least, static_cast<double>(done) / seconds);
            most = std::max(most, static_cast<double>(done) / seconds);
            std::ifstream errors(worker.log + ".err");
            for (std::string line; std::getline(errors, line);) {
                failures[line] += 1;
            }
            if (kind == WorkerKind::Audit || kind == WorkerKind::Pin) {
                slowestWriter = slowestWriter == 0 ? least : std::min(slowestWriter, least);
                fastestWriter = std::max(fastestWriter, most);
            }
        }
        if (count == 0) {
            continue;
        }
        const std::vector<std::uint32_t> waits = latencies(workers, kind);
        const double base = aloneMs.count(kind) != 0 ? aloneMs[kind] : 0;
        const std::string each = std::to_string(static_cast<long>(least)) + "-" +
                                 std::to_string(static_cast<long>(most));
        std::printf("%-12s %5ld %9zu %9.0f %15s %8.2f %8.2f %8.2f %8.2f %8.2f %7.1f\n",
                    std::string(workerKindName(kind)).c_str(), count, records,
                    static_cast<double>(records) / seconds, each.c_str(), percentileMs(waits, 0.5),
                    percentileMs(waits, 0.9), percentileMs(waits, 0.99), percentileMs(waits, 1.0),
                    base, base > 0 ? percentileMs(waits, 0.99) / base : 0.0);
    }
    std::printf("container writers (audit, pin): slowest %.0f/s, fastest %.0f/s, ratio %.2f\n",
                slowestWriter, fastestWriter,
                slowestWriter > 0 ? fastestWriter / slowestWriter : 0.0);
    // The goals of the container's writers, against the uncontended commit of the same run: each
    // gets at least half his share of the commits one writer alone makes, the fastest at most
    // 1.1 times the slowest, and the 99th percentile of a write waits at most three rounds of
    // the queue (every writer's uncontended commit).
    const long containerWriters = arguments.number("audit", 3) + arguments.number("pins", 2);
    const double commitMs = aloneMs[WorkerKind::Audit];
    if (containerWriters > 0 && commitMs > 0) {
        const auto verdict = [](bool met) { return met ? "met" : "missed"; };
        const double share = 0.5 * (1000.0 / commitMs) / static_cast<double>(containerWriters);
        std::printf("goal: every writer >= 0.5 x %.0f/s / %ld = %.0f/s: slowest %.0f/s, %s\n",
                    1000.0 / commitMs, containerWriters, share, slowestWriter,
                    verdict(slowestWriter >= share));
        const double ratio = slowestWriter > 0 ? fastestWriter / slowestWriter : 0.0;
        std::printf("goal: fastest / slowest <= 1.1: %.2f, %s\n", ratio,
                    verdict(slowestWriter > 0 && ratio <= 1.1));
        const double limit = 3.0 * static_cast<double>(containerWriters) * commitMs;
        for (const WorkerKind kind : {WorkerKind::Audit, WorkerKind::Pin}) {
            const double p99 = percentileMs(latencies(workers, kind), 0.99);
            std::printf("goal: %s p99 <= 3 x %ld x %.2f ms = %.2f ms: %.2f ms, %s\n",
                        std::string(workerKindName(kind)).c_str(), containerWriters, commitMs,
                        limit, p99, verdict(p99 <= limit));
        }
    }
    for (const auto& [message, count] : failures) {
        std::printf("failure x%d: %s\n", count, message.c_str());
    }
    std::printf("stuck calls: %d\n", stuck);

    std::vector<Spawned> everyone = baseline;
    everyone.insert(everyone.end(), workers.begin(), workers.end());
    Verification result = checkReopen(directory.place());
    result.add(checkIntegrity(directory.place()));
    result.add(checkWrites(directory.place(), writerRecords(everyone)));
    report("after the run:", result);
    return clean(result) && stuck == 0 ? 0 : 1;
}

// --- verify ------------------------------------------------------------------------------------

// Checks an existing table set (--directory, and --uri for one on PostgreSQL) against the
// writer logs found in its logs folder.
int verify(const Arguments& arguments) {
    const std::string directory = fs::absolute(arguments.text("directory")).string();
    const Place place{directory, arguments.text("uri", directory)};
    TableSetDirectory::enter(directory);
    std::vector<WriterRecord> writers;
    for (const auto& entry : fs::directory_iterator(directory + "/logs")) {
        const std::string name = entry.path().filename().string();
        const auto dash = name.rfind('-');
        if (dash == std::string::npos || name.find('.') != std::string::npos) {
            continue;
        }
        writers.push_back({parseWorkerKind(name.substr(0, dash)), std::stoi(name.substr(dash + 1)),
                           entry.path().string()});
    }
    Verification result = checkReopen(place);
    result.add(checkIntegrity(place));
    result.add(checkWrites(place, writers));
    report("table set:", result);
    return clean(result) ? 0 : 1;
}

int worker(const Arguments& arguments) {
    WorkerOptions options;
    options.kind = parseWorkerKind(arguments.text("kind"));
    options.id = static_cast<int>(arguments.number("id", 0));
    options.directory = arguments.text("directory");
    options.log = arguments.text("log");
    options.latencies = arguments.text("latencies");
    options.duration = milliseconds(arguments.number("milliseconds", 0));
    options.readsFrom = static_cast<int>(arguments.number("reads-from", 0));
    TableSetDirectory::enter(options.directory);
    return runWorker(options);
}

}  // namespace
}  // namespace warden::stress

int main(int argc, char** argv) {
    namespace stress = warden::stress;
    if (argc < 2) {
        std::fprintf(stderr, "usage: warden-stress crash|contention [--name value]...\n");
        return 2;
    }
    try {
        const std::string command = argv[1];
        const stress::Arguments arguments(argc, argv, 2);
        if (command == "worker") {
            return stress::worker(arguments);
        }
        if (command == "crash") {
            return stress::crash(arguments);
        }
        if (command == "contention") {
            return stress::contention(arguments);
        }
        if (command == "verify") {
            return stress::verify(arguments);
        }
        std::fprintf(stderr, "warden-stress: no command %s\n", command.c_str());
        return 2;
    } catch (const stress::NoServer& error) {
        std::fprintf(stderr, "warden-stress: %s\n", error.what());
        return std::getenv("CI") != nullptr ? 1 : stress::kNoServer;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "warden-stress: %s\n", error.what());
        return 1;
    }
}
