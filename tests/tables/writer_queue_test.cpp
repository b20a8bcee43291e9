// The writers' turns between programs: writers that wait for a container get it in the order in
// which they came, and a writer killed while it waits holds nobody up. Every program is a child
// forked before any of them opens the container (an SQLite connection must not cross a fork),
// and each acts when the test tells it to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tables/errors.h"
#include "tables/sqlite/writer_queue.h"
#include "tables/table.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/tables/definitions.h"

namespace warden::tables {
namespace {

using test::operatorsDefinition;

// A child process that runs `body` step by step: before each step it waits for the test's word,
// after it it says it is done.
class Program {
  public:
    explicit Program(const std::function<int(Program&)>& body) {
        EXPECT_EQ(pipe(toChild_), 0);
        EXPECT_EQ(pipe(fromChild_), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild_[1]);
            close(fromChild_[0]);
            _exit(body(*this));
        }
        close(toChild_[0]);
        close(fromChild_[1]);
    }
    ~Program() {
        close(toChild_[1]);
        close(fromChild_[0]);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // In the child: waits for the word to take the next step.
    void awaitWord() {
        char word = 0;
        if (read(toChild_[0], &word, 1) != 1) {
            _exit(90);
        }
    }
    // In the child: says that the step is taken (or, for a step that waits, begun).
    void answer() {
        const char word = 'a';
        if (write(fromChild_[1], &word, 1) != 1) {
            _exit(91);
        }
    }
    // In the test: lets the child take its next step and waits for its answer.
    void go() {
        const char word = 'g';
        char answer = 0;
        EXPECT_EQ(write(toChild_[1], &word, 1), 1);
        EXPECT_EQ(read(fromChild_[0], &answer, 1), 1);
    }
    void kill9() { kill(pid_, SIGKILL); }
    int exitStatus() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    int toChild_[2];
    int fromChild_[2];
    pid_t pid_ = -1;
};

class WriterQueueTest : public ::testing::Test {
  protected:
    WriterQueueTest() {
        Table table(operatorsDefinition(), name());
        EXPECT_EQ(table.create(), 0);
        EXPECT_EQ(pipe(order_), 0);
    }
    ~WriterQueueTest() override {
        close(order_[0]);
        close(order_[1]);
    }

    std::string name() const { return directory_.file("Wrdn") + "\\!ope"; }
    const warden::test::TempDir& directory() const { return directory_; }
    // A description of the container of its own, as each program's connection has.
    int openContainer() const {
        return ::open(directory_.file("Wrdn").c_str(), O_RDWR | O_CLOEXEC);
    }

    // Holds the container in a transaction from its first word to its second.
    std::function<int(Program&)> holder() {
        return [this](Program& self) {
            self.awaitWord();
            Table table(operatorsDefinition(), name());
            if (table.open() != 0 || table.begin() != 0) {
                return 100;
            }
            self.answer();
            self.awaitWord();
            const int committed = table.commit();
            self.answer();
            return committed;
        };
    }
    // At its word waits for its turn, then writes `who` to the order and adds a record.
    std::function<int(Program&)> writer(char who) {
        const std::string login = who + std::to_string(++writers_);
        return [this, who, login](Program& self) {
            Table table(operatorsDefinition(), name());
            if (table.open() != 0) {
                return 100;
            }
            table.record().setText("LOGIN", login);
            self.awaitWord();
            self.answer();
            Transaction transaction(table);
            if (transaction.error() != 0 || write(order_[1], &who, 1) != 1 || table.add() != 0) {
                return 102;
            }
            return transaction.commit();
        };
    }
    // Lets a writer wait, and gives it the time to join the queue.
    static void startWaiting(Program& program) {
        program.go();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    std::string order(std::size_t count) {
        std::string got;
        char who = 0;
        while (got.size() < count && read(order_[0], &who, 1) == 1) {
            got += who;
        }
        return got;
    }

  private:
    warden::test::TempDir directory_;
    int order_[2];
    int writers_ = 0;
};

TEST_F(WriterQueueTest, WritersGetTheContainerInTheOrderTheyCame) {
    for (const std::string expected : {"BCD", "DCB", "CBD"}) {
        Program hold(holder());
        Program b(writer('B'));
        Program c(writer('C'));
        Program d(writer('D'));
        Program* by[] = {&b, &c, &d};
        hold.go();
        for (const char who : expected) {
            startWaiting(*by[who - 'B']);
        }
        hold.go();
        EXPECT_EQ(hold.exitStatus(), 0);
        for (Program* program : by) {
            EXPECT_EQ(program->exitStatus(), 0);
        }
        EXPECT_EQ(order(3), expected);
    }
}

TEST_F(WriterQueueTest, AWriterKilledWhileItWaitsHoldsNobodyUp) {
    Program hold(holder());
    Program killed(writer('K'));
    Program waiting(writer('W'));
    hold.go();
    startWaiting(killed);
    startWaiting(waiting);
    killed.kill9();
    EXPECT_EQ(killed.exitStatus(), -1);
    const auto committed = std::chrono::steady_clock::now();
    hold.go();
    EXPECT_EQ(hold.exitStatus(), 0);
    EXPECT_EQ(waiting.exitStatus(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - committed, std::chrono::seconds(4))
        << "the waiter got its turn well within the busy wait";
    EXPECT_EQ(order(1), "W");
}

// A file this user may only read is opened through a description for reading, on which the
// queue cannot lock: a transaction there is refused as the write it would be.
TEST_F(WriterQueueTest, ATransactionOnAFileThisUserMayOnlyReadIsRefused) {
    if (!warden::test::canActAsNobody()) {
        GTEST_SKIP() << "needs root, to read the file as another user";
    }
    const std::string path = directory().file("texts.irf");
    ASSERT_EQ(Table(test::resourceDefinition(), path).create(), 0);
    chmod(directory().path().c_str(), 0755);
    chmod(path.c_str(), 0644);
    const int outcome = warden::test::runAsNobody([&] {
        Table table(test::resourceDefinition(), path);
        if (table.open(OpenMode::ReadOnly) != 0) {
            return 1;
        }
        return table.begin() == kAccessDenied ? 0 : 2;
    });
    EXPECT_EQ(outcome, 0);
}

// The queue itself, each writer through a description of its own as each program has one.
using detail::sqlite::WriterQueue;
using Clock = std::chrono::steady_clock;

TEST_F(WriterQueueTest, AChildMadeByForkNeitherEndsNorSharesItsParentsTurn) {
    const int parentDescriptor = openContainer();
    const int rivalDescriptor = openContainer();
    ASSERT_GE(parentDescriptor, 0);
    ASSERT_GE(rivalDescriptor, 0);
    {
        WriterQueue parent(parentDescriptor);
        ASSERT_TRUE(parent.waitForTurn(Clock::now() + std::chrono::seconds(5)));
        const pid_t child = fork();
        if (child == 0) {
            // The child shares the parent's description: it must queue behind the parent, and
            // ending its own turn (as closing its copy of the connection does) leaves the
            // parent's alone.
            const bool turn = !parent.holdsTurn() &&
                              !parent.waitForTurn(Clock::now() + std::chrono::milliseconds(300));
            parent.endTurn();
            _exit(turn ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the child waited behind its parent";
        WriterQueue rival(rivalDescriptor);
        EXPECT_FALSE(rival.waitForTurn(Clock::now() + std::chrono::milliseconds(300)))
            << "the parent still has its turn";
        parent.endTurn();
        EXPECT_TRUE(rival.waitForTurn(Clock::now() + std::chrono::seconds(5)));
        rival.endTurn();
    }
    close(parentDescriptor);
    close(rivalDescriptor);
}

TEST_F(WriterQueueTest, MoreWritersThanHalfTheRingAllGetTheirTurns) {
    constexpr int kWriters = WriterQueue::kSlots / 2 + 12;
    const int firstDescriptor = openContainer();
    ASSERT_GE(firstDescriptor, 0);
    std::vector<int> descriptors;
    for (int i = 0; i < kWriters; ++i) {
        descriptors.push_back(openContainer());
        ASSERT_GE(descriptors.back(), 0);
    }
    std::atomic<int> turns{0};
    {
        WriterQueue first(firstDescriptor);
        ASSERT_TRUE(first.waitForTurn(Clock::now() + std::chrono::seconds(5)));
        std::vector<std::thread> writers;
        for (const int descriptor : descriptors) {
            writers.emplace_back([descriptor, &turns] {
                WriterQueue queue(descriptor);
                if (queue.waitForTurn(Clock::now() + std::chrono::seconds(10))) {
                    ++turns;
                    queue.endTurn();
                }
            });
        }
        // Every writer has joined (or found the queue full) while the first holds its turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        first.endTurn();
        for (std::thread& writer : writers) {
            writer.join();
        }
    }
    EXPECT_EQ(turns.load(), kWriters);
    close(firstDescriptor);
    for (const int descriptor : descriptors) {
        close(descriptor);
    }
}

// Whether another description holds the turn byte of `slot` (the queue's lock layout: a
// dispenser byte at 0x7100000000, then a turn byte and a waiting byte per slot).
bool slotHeld(int probe, int slot) {
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = 0x7100000001LL + 2LL * slot;
    request.l_len = 1;
    return fcntl(probe, F_OFD_GETLK, &request) == 0 && request.l_type != F_UNLCK;
}
// Waits a while for a writer to take `slot`; whether it did.
bool slotTaken(int probe, int slot) {
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (!slotHeld(probe, slot)) {
        if (Clock::now() >= until) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST_F(WriterQueueTest, TheOrderHoldsWhenTheQueueWrapsAroundTheRing) {
    // The kernel reports the first conflicting lock in its own order (by owner), not the
    // lowest: after the ring wraps, a writer that came first holds a slot above those of the
    // writers after it.
    const int probe = openContainer();
    std::vector<int> descriptors;
    for (int i = 0; i < 5; ++i) {
        descriptors.push_back(openContainer());
    }
    ASSERT_GE(probe, 0);
    std::string turns;
    std::mutex turnsLock;
    {
        WriterQueue a(descriptors[0]);
        WriterQueue b(descriptors[1]);
        WriterQueue filler(descriptors[2]);
        WriterQueue early(descriptors[3]);
        WriterQueue late(descriptors[4]);
        const auto joinBehind = [&](WriterQueue& next, int slot) {
            std::thread waiting(
                [&next] { next.waitForTurn(Clock::now() + std::chrono::seconds(10)); });
            EXPECT_TRUE(slotTaken(probe, slot));
            return waiting;
        };
        // Two writers take turns around the ring until one holds its last slot.
        ASSERT_TRUE(a.waitForTurn(Clock::now() + std::chrono::seconds(5)));
        WriterQueue* holder = &a;
        WriterQueue* other = &b;
        for (int slot = 1; slot < WriterQueue::kSlots; ++slot) {
            std::thread waiting = joinBehind(*other, slot);
            holder->endTurn();
            waiting.join();
            ASSERT_TRUE(other->holdsTurn());
            std::swap(holder, other);
        }
        // A writer takes slot 0 and gives up; the early writer stays behind it in slot 1.
        std::thread giving(
            [&] { filler.waitForTurn(Clock::now() + std::chrono::milliseconds(400)); });
        EXPECT_TRUE(slotTaken(probe, 0));
        const auto recorded = [&](WriterQueue& queue, char who) {
            return std::thread([&queue, who, &turns, &turnsLock] {
                if (queue.waitForTurn(Clock::now() + std::chrono::seconds(10))) {
                    const std::lock_guard guard(turnsLock);
                    turns += who;
                }
                queue.endTurn();
            });
        };
        std::thread first = recorded(early, 'E');
        EXPECT_TRUE(slotTaken(probe, 1)) << "the early writer joined behind the one in slot 0";
        giving.join();
        std::thread second = recorded(late, 'L');
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder->endTurn();
        first.join();
        second.join();
    }
    EXPECT_EQ(turns, "EL");
    close(probe);
    for (const int descriptor : descriptors) {
        close(descriptor);
    }
}

// The name of the bell of `slot` in the abstract namespace of Unix sockets (the queue's
// layout: the container's device and inode and the slot, in hexadecimal but for the slot).
sockaddr_un bellName(int container, int slot, socklen_t& length) {
    struct stat status {};
    fstat(container, &status);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int written =
        std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                      "warden-writers:%llx:%llx:%d", static_cast<unsigned long long>(status.st_dev),
                      static_cast<unsigned long long>(status.st_ino), slot);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + written);
    return address;
}

TEST_F(WriterQueueTest, StrangersAtTheBellsChangeNothingAboutTheOrder) {
    // One stranger binds the name of the bell that the second writer will need; another rings
    // the bells of the slots behind the first writer all the time.
    const int probe = openContainer();
    std::vector<int> descriptors;
    for (int i = 0; i < 3; ++i) {
        descriptors.push_back(openContainer());
    }
    ASSERT_GE(probe, 0);
    socklen_t length = 0;
    const sockaddr_un squatted = bellName(probe, 1, length);
    const int squatter = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(squatter, reinterpret_cast<const sockaddr*>(&squatted), length), 0);
    std::string turns;
    std::mutex turnsLock;
    std::atomic<bool> ringing{true};
    {
        WriterQueue first(descriptors[0]);
        WriterQueue second(descriptors[1]);
        WriterQueue third(descriptors[2]);
        std::thread stranger([&] {
            const int ringer = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            while (ringing) {
                for (int slot = 1; slot <= 3; ++slot) {
                    socklen_t size = 0;
                    const sockaddr_un bell = bellName(probe, slot, size);
                    const char byte = 'x';
                    sendto(ringer, &byte, 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&bell),
                           size);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
            close(ringer);
        });
        const auto recorded = [&](WriterQueue& queue, char who) {
            return std::thread([&queue, who, &turns, &turnsLock] {
                if (queue.waitForTurn(Clock::now() + std::chrono::seconds(10))) {
                    const std::lock_guard guard(turnsLock);
                    turns += who;
                }
                queue.endTurn();
            });
        };
        ASSERT_TRUE(first.waitForTurn(Clock::now() + std::chrono::seconds(5)));
        std::thread secondWaits = recorded(second, '2');
        EXPECT_TRUE(slotTaken(probe, 1));
        std::thread thirdWaits = recorded(third, '3');
        EXPECT_TRUE(slotTaken(probe, 2));
        // Rung all the time, neither waiter takes the turn that the first still holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        {
            const std::lock_guard guard(turnsLock);
            turns += '1';
        }
        first.endTurn();
        secondWaits.join();
        thirdWaits.join();
        ringing = false;
        stranger.join();
    }
    EXPECT_EQ(turns, "123");
    close(squatter);
    close(probe);
    for (const int descriptor : descriptors) {
        close(descriptor);
    }
}

TEST_F(WriterQueueTest, AWriterKilledAtItsTurnLetsTheNextOneGoPromptly) {
    // Killed, the writer at its turn rings nobody; the kernel drops its locks, and the next
    // writer sees that at its next look.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        WriterQueue queue(openContainer());
        const char word = queue.waitForTurn(Clock::now() + std::chrono::seconds(5)) ? 't' : 'f';
        if (write(ready[1], &word, 1) != 1) {
            _exit(1);
        }
        pause();
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    close(ready[1]);
    char word = 0;
    ASSERT_EQ(read(ready[0], &word, 1), 1);
    close(ready[0]);
    ASSERT_EQ(word, 't');
    const int probe = openContainer();
    const int descriptor = openContainer();
    ASSERT_GE(probe, 0);
    {
        WriterQueue next(descriptor);
        std::atomic<bool> turn{false};
        Clock::time_point started;
        std::thread waiting([&] {
            turn = next.waitForTurn(Clock::now() + std::chrono::seconds(10));
            started = Clock::now();
        });
        EXPECT_TRUE(slotTaken(probe, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto killed = Clock::now();
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        waiting.join();
        EXPECT_TRUE(turn);
        EXPECT_LT(started - killed, std::chrono::seconds(1))
            << "the next writer looked again within a few milliseconds, not at its deadline";
        next.endTurn();
    }
    close(probe);
    close(descriptor);
}

}  // namespace
}  // namespace warden::tables
