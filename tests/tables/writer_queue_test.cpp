// The writers' turns between programs: writers that wait for a container get it in the order in
// which they came, and a writer killed while it waits holds nobody up. Every program is a child
// forked before any of them opens the container (an SQLite connection must not cross a fork),
// and each acts when the test tells it to.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tables/table.h"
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

}  // namespace
}  // namespace warden::tables
