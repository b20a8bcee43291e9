// A second program for the sharing tests: it opens the operator table named on its command line
// and runs one command, printing each result as a line as soon as it is known.
//
//   peer <table> add <login> <surname>              -> "<error> <record number>"
//   peer <table> get <login>                        -> "<error> <surname>"
//   peer <table> update-after <login> <surname> <go-file>
//                                                   -> "read", then after <go-file> exists
//                                                   "<error>"
//   peer <table> add-after <login> <go-file>        -> "ready", then after <go-file> exists
//   "<error>" peer <table> add-batches <size>                 -> "committed <count>" after every
//   commit, forever peer <table> hold <shared|deny-write> <seconds> -> "<error>", then keeps the
//   table open
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tables/table.h"
#include "tests/tables/definitions.h"

namespace {

using warden::tables::OpenMode;
using warden::tables::Table;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void waitFor(const std::string& file) {
    while (!std::filesystem::exists(file))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void setOperator(Table& table, const std::string& login, const std::string& surname) {
    table.record().clear();
    table.record().setText("LOGIN", login);
    table.record().setText("SURNAME", surname);
}

int run(Table& table, const std::string& command, char** arguments, int count) {
    if (command == "hold" && count == 2) {
        const auto mode =
            std::string(arguments[0]) == "deny-write" ? OpenMode::DenyWrite : OpenMode::Shared;
        table.send("Recover=0");
        say(std::to_string(table.open(mode)));
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(arguments[1])));
        return 0;
    }
    if (table.open() != 0) {
        say(std::to_string(table.lastError()) + " open: " + table.errorText());
        return 1;
    }
    if (command == "add" && count == 2) {
        setOperator(table, arguments[0], arguments[1]);
        const int error = table.add();
        say(std::to_string(error) + " " + std::to_string(table.recordNumber()));
    } else if (command == "get" && count == 1) {
        setOperator(table, arguments[0], "");
        const int error = table.get("LOGINKEY");
        std::string surname = table.record().text("SURNAME");
        while (!surname.empty() && surname.back() == ' ')
            surname.pop_back();
        say(std::to_string(error) + " " + surname);
    } else if (command == "update-after" && count == 3) {
        setOperator(table, arguments[0], "");
        if (table.get("LOGINKEY") != 0)
            return 1;
        say("read");
        waitFor(arguments[2]);
        table.record().setText("SURNAME", arguments[1]);
        say(std::to_string(table.put()));
    } else if (command == "add-after" && count == 2) {
        say("ready");
        waitFor(arguments[1]);
        setOperator(table, arguments[0], "Racer");
        say(std::to_string(table.add()));
    } else if (command == "add-batches" && count == 1) {
        const int size = std::atoi(arguments[0]);
        for (int added = 0;;) {
            if (table.begin() != 0)
                return 1;
            for (int i = 0; i < size; ++i, ++added) {
                setOperator(table, "p" + std::to_string(added), "Batch");
                if (table.add() != 0)
                    return 1;
            }
            if (table.commit() != 0)
                return 1;
            say("committed " + std::to_string(added));
        }
    } else {
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    Table table(warden::tables::test::operatorsDefinition(), argv[1]);
    return run(table, argv[2], argv + 3, argc - 3);
}
