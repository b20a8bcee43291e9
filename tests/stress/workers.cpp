// The stress harness's writers and readers; see workers.h.
#include "tests/stress/workers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "intl/library.h"
#include "intl/options.h"
#include "intl/resource_table.h"
#include "intl/text_lookup.h"
#include "runtime/windows/ui_script.h"
#include "security/security_core.h"
#include "store/security_tables.h"
#include "tables/table.h"

namespace warden::stress {
namespace {

using Clock = std::chrono::steady_clock;

// Passed both when a text is stored and when it is looked up, so that writers and readers work on
// the same form of the language file.
constexpr std::uint32_t kTableForm = lingo::option::kTableFile;

std::string defaultText(std::string_view, std::string_view, std::string_view text) {
    return std::string(text);
}

// An append-only file written with one write(2) per record, so that nothing waits in a buffer.
class AppendFile {
  public:
    // An empty path opens nothing and leaves the descriptor at -1, which turns append() into a
    // no-op; this is how an unwanted log is switched off. O_APPEND puts each record at the end, so
    // a log that already exists keeps its lines.
    explicit AppendFile(const std::string& path)
        : descriptor_(path.empty()
                          ? -1
                          : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
        if (!path.empty() && descriptor_ < 0) {
            throw std::runtime_error("cannot write " + path);
        }
    }
    ~AppendFile() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    // A copy would close the same descriptor a second time.
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    void append(std::string_view bytes) {
        // A short write counts as a failure too. run() appends outside its try block, so the
        // exception leaves the loop and the worker stops instead of going on with a write it could
        // not log.
        if (descriptor_ >= 0 && ::write(descriptor_, bytes.data(), bytes.size()) !=
                                    static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("a log write failed");
        }
    }

  private:
    int descriptor_;
};

// Watches one library call for a failure message: every message box it shows is answered and
// recorded instead of being shown.
class MessageWatch {
  public:
    // The answers must be in place before the library call starts, so the watch is constructed
    // ahead of step().
    MessageWatch() { runtime::installUiScript("answer OK\nanswer OK\n"); }
    // The first message shown, or empty.
    std::string failure() const {
        const auto& shown = runtime::uiRecord();
        return shown.empty() ? std::string() : shown.front().detail("text");
    }
};

// Runs one worker: prepare() sets up what its kind needs, then run() calls step() with a growing
// sequence number and sends each outcome to the failure log or the acknowledgement log. A reader's
// step() answers an empty line, so it logs only failures.
class Worker {
  public:
    explicit Worker(const WorkerOptions& options)
        : options_(options),
          log_(options.log),
          failures_(options.log.empty() ? std::string() : options.log + ".err"),
          latencies_(options.latencies),
          state_(defaultText),
          core_(state_) {}

    int run() {
        prepare();
        const auto end = Clock::now() + options_.duration;
        // A zero duration short-circuits the clock test, so the loop runs until the process is
        // killed. The time is looked at only between calls, so a slow call can end after the
        // deadline.
        for (std::int64_t seq = 1; options_.duration.count() == 0 || Clock::now() < end; ++seq) {
            const auto started = Clock::now();
            std::string failure;
            std::string acknowledged;
            try {
                const MessageWatch watch;
                acknowledged = step(seq, failure);
                // A failure that step() reported itself takes precedence over the text of a
                // message box.
                if (failure.empty()) {
                    failure = watch.failure();
                }
            } catch (const std::exception& error) {
                // A throwing call leaves `acknowledged` empty and becomes a line in the failure
                // log; the loop goes on with the next number.
                failure = error.what();
            }
            const auto micros =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started)
                    .count();
            // 32 bits of microseconds hold a call of up to about 71 minutes.
            const auto duration = static_cast<std::uint32_t>(micros);
            // Written as four raw bytes in the machine's own byte order, for failed calls as well.
            latencies_.append(
                std::string_view(reinterpret_cast<const char*>(&duration), sizeof duration));
            // The failure is tested first because step() may return a log line along with one, as
            // it does for a text that was not stored; that line must not count as acknowledged.
            if (!failure.empty()) {
                failures_.append(failure + "\n");
            } else if (!acknowledged.empty()) {
                log_.append(acknowledged);
            }
        }
        return 0;
    }

  private:
    void prepare() {
        lingo::setProjectIni(options_.directory + "/" + std::string(kLanguageFile));
        switch (options_.kind) {
            case WorkerKind::Audit:
                core_.audit().open();
                application_ = core_.names().registerName(kApplication);
                break;
            case WorkerKind::Access:
                state_.acquireAccessTable();
                application_ = core_.names().registerName(kApplication);
                break;
            case WorkerKind::Pin:
                break;
            // Registers the PIN name of the writer it follows, so readsFrom 3 gives the number of
            // "PIN3", which step() then reads under.
            case WorkerKind::PinReader:
                state_.acquireAccessTable();
                application_ = core_.names().registerName(pinName(options_.readsFrom));
                break;
            case WorkerKind::Texts:
            case WorkerKind::TextReader:
                break;
        }
    }

    // One call; answers the log line of an acknowledged write (empty for a read), or leaves a
    // failure in `failure`.
    std::string step(std::int64_t seq, std::string& failure) {
        // Cycles through 1 to kSlots: with 40 slots, seq 1 gives slot 2, seq 39 gives 40 and seq
        // 40 gives 1. Each slot is therefore written again after 40 calls, with a larger value.
        const int slot = 1 + static_cast<int>(seq % kSlots);
        const std::string number = std::to_string(seq);
        switch (options_.kind) {
            case WorkerKind::Audit:
                // The mask keeps the low 15 bits, so the number is never negative and fits 16
                // bits; the description still carries the whole id.
                core_.audit().write(application_, auditDescription(options_.id, seq),
                                    options_.id & 0x7FFF, store::kWindowOpened);
                return number + "\n";
            case WorkerKind::Access:
                core_.access().set(application_, accessOperator(options_.id), slot,
                                   static_cast<std::int32_t>(seq));
                return std::to_string(slot) + " " + number + "\n";
            case WorkerKind::Pin:
                core_.pins().setPin(pinName(options_.id), static_cast<std::int32_t>(seq));
                return number + "\n";
            case WorkerKind::Texts:
                // For id 2 and seq 41 the slot is 2, so key "k2-2" gets the text "41" and the log
                // line is "2 41".
                if (!lingo::storeText("enu", kTextSection, textKey(options_.id, slot), number, 0,
                                      kTableForm)) {
                    failure = "the text was not stored";
                }
                return std::to_string(slot) + " " + number + "\n";
            case WorkerKind::PinReader:
                // The value is dropped: a reader checks only that the call raises no message or
                // exception.
                core_.access().get(application_, store::kPinOperator, store::kLevelSlot);
                return {};
            case WorkerKind::TextReader:
                lingo::lookUpText(textKey(options_.readsFrom, slot), "", kTextSection, kTableForm);
                // Codes up to kRecordNotFound pass, since the reader may ask for a slot its writer
                // has not filled yet.
                if (lingo::lingoError() > lingo::kRecordNotFound) {
                    failure = "LingoError " + std::to_string(lingo::lingoError());
                }
                return {};
        }
        return {};
    }

    // Only a reference, so the options must outlive the worker.
    const WorkerOptions& options_;
    AppendFile log_;
    AppendFile failures_;
    AppendFile latencies_;
    // Must stay declared before core_, which is constructed from it and has to be destroyed first.
    security::LibraryState state_;
    security::SecurityCore core_;
    std::int32_t application_ = 0;
};

}  // namespace

std::string_view workerKindName(WorkerKind kind) {
    switch (kind) {
        case WorkerKind::Audit:
            return "audit";
        case WorkerKind::Access:
            return "access";
        case WorkerKind::Pin:
            return "pin";
        case WorkerKind::Texts:
            return "texts";
        case WorkerKind::PinReader:
            return "pin-reader";
        case WorkerKind::TextReader:
            return "text-reader";
    }
    return {};
}

WorkerKind parseWorkerKind(std::string_view name) {
    // Compares with workerKindName(), so the spellings stand in one place. A new kind must be
    // added to this list as well, or its name is rejected.
    for (const WorkerKind kind :
         {WorkerKind::Audit, WorkerKind::Access, WorkerKind::Pin, WorkerKind::Texts,
          WorkerKind::PinReader, WorkerKind::TextReader}) {
        if (workerKindName(kind) == name) {
            return kind;
        }
    }
    throw std::invalid_argument("no worker kind " + std::string(name));
}

// Decided by exclusion: a new reader kind must be named here, or it counts as a writer.
bool isWriter(WorkerKind kind) {
    return kind != WorkerKind::PinReader && kind != WorkerKind::TextReader;
}

std::string auditDescription(int id, std::int64_t seq) {
    return "s" + std::to_string(id) + ":" + std::to_string(seq);
}

std::int16_t accessOperator(int id) {
    // Fits 16 bits for ids up to 31767, which gives 32767.
    return static_cast<std::int16_t>(1000 + id);
}

std::string pinName(int id) {
    return "PIN" + std::to_string(id);
}

std::string textKey(int id, int slot) {
    // The hyphen keeps keys apart: id 1 with slot 12 gives "k1-12", id 11 with slot 2 gives
    // "k11-2".
    return "k" + std::to_string(id) + "-" + std::to_string(slot);
}

int runWorker(const WorkerOptions& options) {
    Worker worker(options);
    return worker.run();
}

void prepareTableSet(const Place& place) {
    // The temporary stream is closed at the end of the statement, so the text is written out
    // before the tables are created.
    std::ofstream(place.files + "/Warden.Ini")
        << "[Warden]\npath=" << place.tableDirectory() << "\n";
    std::ofstream(place.files + "/WIN.INI") << "[Intl]\nsLanguage=enu\n";
    for (const store::SecurityTable table : store::kSetupOrder) {
        tables::Table created(store::definitionOf(table),
                              store::tableName(place.tableDirectory(), table));
        // The first table that fails ends the setup; those created before it stay.
        if (created.create() != tables::kNoError) {
            throw std::runtime_error("cannot create " + created.name() + ": " +
                                     created.errorText());
        }
    }
    if (lingo::createResourceFile(place.files + "/" + std::string(kLanguageFile)) !=
        tables::kNoError) {
        throw std::runtime_error("cannot create the language file");
    }
}

}  // namespace warden::stress
