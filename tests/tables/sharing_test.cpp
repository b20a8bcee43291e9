// Sharing between real programs: the peer program (peer.cpp) runs as a second process on the
// same table set while this one reads and writes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tables/faults.h"
#include "tables/table.h"
#include "tests/support/postgres.h"
#include "tests/support/temp_dir.h"
#include "tests/tables/definitions.h"

namespace warden::tables {
namespace {

using test::operatorsDefinition;

// One run of the peer program, with its output read line by line.
class Peer {
  public:
    // Starts the peer with its standard output tied to a pipe whose other end this object reads.
    // The arguments follow the program's own path, so the first of them is the table name.
    explicit Peer(const std::vector<std::string>& arguments) {
        int channel[2];
        if (pipe(channel) != 0)
            throw std::runtime_error("pipe");
        process_ = fork();
        if (process_ == 0) {
            // Standard output becomes a copy of the pipe's write end, so both original descriptors
            // can be closed in the child.
            dup2(channel[1], STDOUT_FILENO);
            close(channel[0]);
            close(channel[1]);
            std::vector<char*> argv{const_cast<char*>(TABLES_PEER)};
            for (const auto& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            // execv finds the end of the list by this null pointer.
            argv.push_back(nullptr);
            execv(TABLES_PEER, argv.data());
            // Reached only when the program could not be started. _exit skips the exit handlers
            // and buffered output that the child copied from the test program.
            _exit(127);
        }
        // As long as this process kept the write end open, reading would never meet the end of the
        // output after the peer had ended.
        close(channel[1]);
        output_ = fdopen(channel[0], "r");
    }
    ~Peer() {
        // A peer already waited for must not be signalled, because its process number may belong
        // to another process by now. One still running is stopped, so a long hold does not delay
        // the test.
        if (process_ > 0 && !finished_) {
            kill(process_, SIGKILL);
            finish();
        }
        if (output_)
            fclose(output_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // The next line of output, without its end; empty when the program ended.
    std::string line() {
        char buffer[512];
        // Blocks until the peer has printed a line or ended. The tests use this to keep in step
        // with it, which works because the peer flushes after each line.
        if (!fgets(buffer, sizeof buffer, output_))
            return {};
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    // SIGKILL cannot be caught, so the peer gets no chance to close its table or roll back. The
    // process still has to be collected with finish().
    void killHard() { kill(process_, SIGKILL); }
    // Waits for the peer to end and answers the raw wait status, which callers read with macros
    // such as WIFSIGNALED. It should be called once, since a collected process cannot be waited
    // for again.
    int finish() {
        int status = 0;
        waitpid(process_, &status, 0);
        finished_ = true;
        return status;
    }

  private:
    pid_t process_ = -1;
    FILE* output_ = nullptr;
    bool finished_ = false;
};

class SharingTest : public ::testing::TestWithParam<warden::test::Engine> {
  protected:
    void SetUp() override {
        if (GetParam() == warden::test::Engine::PostgreSQL && !warden::test::postgresAvailable())
            GTEST_SKIP() << "no PostgreSQL server: run the tests through scripts/with-postgres";
        place.emplace(GetParam());
        name = place->container() + "\\!ope";
        // Local on purpose: it is closed when SetUp ends, so no open table of this program stands
        // in the way of the tests on holds.
        Table table(operatorsDefinition(), name);
        ASSERT_EQ(table.create(), 0);
        ASSERT_EQ(table.open(), 0);
        // "ann" becomes record 1 and "bob" record 2, so the next record added gets number 3.
        for (const auto& [login, surname] :
             {std::pair{"ann", "Smith"}, std::pair{"bob", "Jones"}}) {
            table.record().clear();
            table.record().setText("LOGIN", login);
            table.record().setText("SURNAME", surname);
            ASSERT_EQ(table.add(), 0);
        }
    }

    // Runs one command to its end and answers its first line, or an empty string if it printed
    // none. The table name goes in front, where the peer expects it.
    std::string run(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{name};
        all.insert(all.end(), arguments.begin(), arguments.end());
        Peer peer(all);
        const auto result = peer.line();
        peer.finish();
        return result;
    }

    static std::string surname(Table& table) {
        auto text = table.record().text("SURNAME");
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

    warden::test::TempDir directory;  // the programs' go-files
    std::optional<warden::test::TableSetPlace> place;
    std::string name;
};

WARDEN_INSTANTIATE_ON_BOTH_ENGINES(SharingTest);

TEST_P(SharingTest, AWriteByOneProgramShowsAtTheNextReadOfAnother) {
    Table table(operatorsDefinition(), name);
    ASSERT_EQ(table.open(), 0);
    ASSERT_EQ(table.setToStart("KEY"), 0);
    ASSERT_EQ(table.next(), 0);  // Jones
    EXPECT_EQ(run({"add", "cy", "Lee"}), "0 3");
    // KEY sorts by surname, so Lee falls between Jones and Smith. Finding it here shows that
    // next() does not go on through a list made before the peer's add.
    ASSERT_EQ(table.next(), 0);
    EXPECT_EQ(surname(table), "Lee");
    EXPECT_EQ(table.records(), 3);

    table.record().clear();
    table.record().setText("LOGIN", "ann");
    ASSERT_EQ(table.get("LOGINKEY"), 0);
    table.record().setText("SURNAME", "Brown");
    ASSERT_EQ(table.put(), 0);
    EXPECT_EQ(run({"get", "ann"}), "0 Brown");
}

// A read transaction reads one snapshot: another program's commit made inside it is not seen
// there, nor held up, and shows at the first read after its end. Nothing is written inside it.
TEST_P(SharingTest, AReadTransactionReadsOneSnapshotAndTheReadsAfterItSeeEveryCommit) {
    Table table(operatorsDefinition(), name);
    ASSERT_EQ(table.open(), 0);
    const auto find = [&table](const std::string& login) {
        table.record().clear();
        table.record().setText("LOGIN", login);
        return table.get("LOGINKEY");
    };
    {
        const ReadTransaction reading(table);
        ASSERT_EQ(reading.error(), 0);
        ASSERT_EQ(find("ann"), 0);  // the snapshot is taken here
        EXPECT_EQ(surname(table), "Smith");
        EXPECT_TRUE(table.holdsSnapshot());
        // The peer finishes its add while the snapshot is held, so the reader does not block the
        // writer.
        EXPECT_EQ(run({"add", "cy", "Lee"}), "0 3");
        EXPECT_EQ(find("cy"), kRecordNotFound);
        // The count comes from the snapshot as well and leaves the new third record out.
        EXPECT_EQ(table.records(), 2);
        {
            const ReadTransaction nested(table);
            EXPECT_EQ(nested.error(), 0);
            EXPECT_EQ(find("cy"), kRecordNotFound);
        }
        EXPECT_EQ(find("cy"), kRecordNotFound) << "the nested one ended nothing";
        ASSERT_EQ(find("bob"), 0);
        // The record is read and changed as for a valid update, so the refusal below can only come
        // from the read transaction.
        table.record().setText("SURNAME", "Green");
        EXPECT_EQ(table.put(), kTransactionActive);
        EXPECT_EQ(table.add(), kTransactionActive);
        EXPECT_EQ(table.remove(), kTransactionActive);
        EXPECT_EQ(table.begin(), kTransactionActive);
        // The constructor does not throw; the refusal is read from error().
        Transaction transaction(table);
        EXPECT_EQ(transaction.error(), kTransactionActive);
    }
    EXPECT_FALSE(table.holdsSnapshot());
    ASSERT_EQ(find("cy"), 0);
    EXPECT_EQ(surname(table), "Lee");
    EXPECT_EQ(table.records(), 3);
    ASSERT_EQ(find("bob"), 0);
    EXPECT_EQ(surname(table), "Jones") << "the refused put wrote nothing";
    EXPECT_EQ(run({"get", "bob"}), "0 Jones");
}

// Inside a write transaction a read transaction adds nothing: the writes go on and commit.
TEST_P(SharingTest, AReadTransactionInsideAWriteTransactionJoinsIt) {
    Table table(operatorsDefinition(), name);
    ASSERT_EQ(table.open(), 0);
    Transaction transaction(table);
    ASSERT_EQ(transaction.error(), 0);
    {
        // Ends before the commit below and must not end the outer transaction with it.
        const ReadTransaction reading(table);
        EXPECT_EQ(reading.error(), 0);
        table.record().clear();
        table.record().setText("LOGIN", "dee");
        table.record().setText("SURNAME", "Hill");
        EXPECT_EQ(table.add(), 0);
    }
    EXPECT_EQ(transaction.commit(), 0);
    EXPECT_EQ(run({"get", "dee"}), "0 Hill");
    Table closed(operatorsDefinition(), name);
    // On a table that was never opened the failure is likewise reported by error().
    const ReadTransaction without(closed);
    EXPECT_EQ(without.error(), kFileNotOpen);
}

TEST_P(SharingTest, TheSecondOfTwoUpdatesOfOneRecordGets89) {
    Table table(operatorsDefinition(), name);
    ASSERT_EQ(table.open(), 0);
    const auto go = directory.file("go");
    Peer peer({name, "update-after", "bob", "Peer", go});
    // Once "read" has arrived, the peer holds the old version of the record, so the put below is
    // sure to come between its read and its write.
    ASSERT_EQ(peer.line(), "read");
    table.record().clear();
    table.record().setText("LOGIN", "bob");
    ASSERT_EQ(table.get("LOGINKEY"), 0);
    table.record().setText("SURNAME", "Mine");
    ASSERT_EQ(table.put(), 0);
    // Only the existence of the file counts as the signal; its content is not read.
    std::ofstream(go).put('x');
    EXPECT_EQ(peer.line(), "89");
    peer.finish();
    EXPECT_EQ(run({"get", "bob"}), "0 Mine");

    // And the other way round: the peer writes first, this program's update is refused.
    ASSERT_EQ(table.get("LOGINKEY"), 0);
    EXPECT_EQ(run({"add", "zed", "Zed"}), "0 3");  // another record's change does not matter
    // Were the old file left, the second peer would not wait and could write before its turn.
    std::filesystem::remove(go);
    Peer second({name, "update-after", "bob", "Second", go});
    ASSERT_EQ(second.line(), "read");
    std::ofstream(go).put('x');
    EXPECT_EQ(second.line(), "0");
    second.finish();
    table.record().setText("SURNAME", "Late");
    // The buffer was read before the peer's update, so the put is refused. After a new get it
    // shows the peer's value, not "Late".
    EXPECT_EQ(table.put(), kRecordChanged);
    ASSERT_EQ(table.get("LOGINKEY"), 0);
    EXPECT_EQ(surname(table), "Second");
}

TEST_P(SharingTest, TwoProgramsAddingOneUniqueValueAtOnceLetExactlyOneSucceed) {
    for (int round = 0; round < 3; ++round) {
        // A new file and a new login in each round keep the rounds from affecting each other.
        const auto go = directory.file("go" + std::to_string(round));
        const auto login = "race" + std::to_string(round);
        Peer first({name, "add-after", login, go});
        Peer second({name, "add-after", login, go});
        // Both peers must be waiting before the file appears; otherwise one could finish before
        // the other had started.
        ASSERT_EQ(first.line(), "ready");
        ASSERT_EQ(second.line(), "ready");
        std::ofstream(go).put('x');
        const auto results = first.line() + "," + second.line();
        // Either peer may win, but one gets 0 and the other 40, the error for a value the unique
        // key already holds.
        EXPECT_TRUE(results == "0,40" || results == "40,0") << results;
    }
    Table table(operatorsDefinition(), name);
    ASSERT_EQ(table.open(), 0);
    // Two records from SetUp and one winner from each of three rounds make 5, so the refused adds
    // left nothing.
    EXPECT_EQ(table.records(), 5);
}

TEST_P(SharingTest, AWriterKilledInATransactionLeavesEveryCommittedRecord) {
    constexpr int kBatch = 25;
    int committed = 0;
    {
        Peer writer({name, "add-batches", std::to_string(kBatch)});
        // Four lines mean that at least 4 * 25 = 100 records are committed before the kill.
        for (int i = 0; i < 4; ++i) {
            const auto line = writer.line();
            ASSERT_EQ(line.rfind("committed ", 0), 0U) << line;
            // "committed " has 10 characters, so the number starts at position 10.
            committed = std::stoi(line.substr(10));
        }
        writer.killHard();  // most likely in the middle of the next batch
        const int status = writer.finish();
        // Makes sure the signal ended the writer, and not an error of its own.
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    Table table(operatorsDefinition(), name);
    ASSERT_EQ(table.open(), 0) << table.errorText();  // includes the engine's check of its keys
    // The two records of SetUp are not part of the batches.
    const auto records = table.records() - 2;
    // More batches may have been committed after the last line read here, so the count may be
    // higher but never lower.
    EXPECT_GE(records, committed);
    EXPECT_EQ(records % kBatch, 0) << "a batch is there whole or not at all";
    // The peer numbers its logins from p0 without gaps, so each number below the count must be
    // found, and by way of the key.
    for (int i = 0; i < records; ++i) {
        table.record().clear();
        table.record().setText("LOGIN", "p" + std::to_string(i));
        ASSERT_EQ(table.get("LOGINKEY"), 0) << i;
    }
    // Only the error is compared, since the record number depends on how far the writer got.
    EXPECT_EQ(run({"add", "after", "Crash"}).substr(0, 2), "0 ");
}

TEST_P(SharingTest, DenyWriteHoldsEndWithTheirProgram) {
    Peer holder({name, "hold", "deny-write", "60"});
    ASSERT_EQ(holder.line(), "0");
    Table table(operatorsDefinition(), name);
    // Without a wait the refusal comes at once instead of after retries.
    table.send("Recover=0");
    EXPECT_EQ(table.open(), kFileLocked);
    EXPECT_EQ(run({"hold", "shared", "0"}), "32") << "nor in another program";
    Table reader(operatorsDefinition(), name);
    // The hold keeps out those who could write; a reader may still open the table.
    EXPECT_EQ(reader.open(OpenMode::ReadOnly), 0);
    holder.killHard();  // a stopped program leaves no hold behind
    // The process must be gone before the open below, which does not wait.
    holder.finish();
    EXPECT_EQ(table.open(), 0);
    // The table opened just above is now the writer in the way, so the roles are reversed.
    Peer refused({name, "hold", "deny-write", "0"});
    EXPECT_EQ(refused.line(), "32") << "a writer is there";
}

TEST_P(SharingTest, RecoverWaitsForAHoldToEnd) {
    Peer holder({name, "hold", "deny-write", "1"});
    ASSERT_EQ(holder.line(), "0");
    Table table(operatorsDefinition(), name);
    // Up to 20 seconds of waiting is well beyond the one second of the hold, and the call answers
    // the value it set.
    EXPECT_EQ(table.send("Recover=20"), "20");
    EXPECT_EQ(table.open(), 0) << table.errorText();
    holder.finish();
}

TEST_P(SharingTest, AnOpenRefusedInsideATransactionIs32AndTheTransactionGoesOn) {
    Peer holder({name, "hold", "deny-write", "60"});
    ASSERT_EQ(holder.line(), "0");
    // A second table in the same container, which the peer's hold on the first one does not cover.
    Table other(operatorsDefinition(), place->container() + "\\!two");
    ASSERT_EQ(other.create(), 0);
    ASSERT_EQ(other.open(), 0);
    ASSERT_EQ(other.begin(), 0);
    Table table(operatorsDefinition(), name);
    table.send("Recover=1");
    EXPECT_EQ(table.open(), kFileLocked) << table.errorText();
    other.record().clear();
    other.record().setText("LOGIN", "cy");
    // The refused open must not have ended or spoiled the transaction begun before it.
    EXPECT_EQ(other.add(), 0) << other.errorText();
    EXPECT_EQ(other.commit(), 0) << other.errorText();
    EXPECT_EQ(other.records(), 1);
}

TEST_P(SharingTest, ATableClosedInAFailedTransactionLetsGoOfItsHold) {
    Table other(operatorsDefinition(), place->container() + "\\!two");
    ASSERT_EQ(other.create(), 0);
    ASSERT_EQ(other.open(), 0);
    Table table(operatorsDefinition(), name);
    ASSERT_EQ(table.open(OpenMode::DenyWrite), 0);
    // The transaction is begun through the other table but covers the table set, so the add below
    // falls inside it.
    ASSERT_EQ(other.begin(), 0);
    planFault(Fault::IoError, 1);
    table.record().clear();
    table.record().setText("LOGIN", "cy");
    table.add();  // fails here or at the end of the transaction, as the engine meets the fault
    cancelFault();
    // Closed while the transaction is still open; the rollback comes only afterwards.
    ASSERT_EQ(table.close(), 0);
    other.rollback();
    EXPECT_EQ(run({"hold", "deny-write", "0"}), "0") << "the hold ended with the close";
}

TEST_P(SharingTest, AChildClosingATableItInheritedLeavesTheParentsHoldAndSession) {
    Table table(operatorsDefinition(), name);
    ASSERT_EQ(table.open(OpenMode::DenyWrite), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        table.close();
        // Leaves without running destructors or exit handlers, so the child does not clean up the
        // table set or finish the test run for its parent.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The hold must have survived the child's close, and the count after it shows that the
    // parent's own session still works.
    EXPECT_EQ(run({"hold", "shared", "0"}), "32") << "the parent holds it still";
    EXPECT_EQ(table.records(), 2) << table.errorText();
}

}  // namespace
}  // namespace warden::tables
