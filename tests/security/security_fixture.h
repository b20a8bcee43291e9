// A table set of its own for each security test: a current directory whose Warden.Ini points
// at a fresh directory (or, on PostgreSQL, a fresh database) holding the security tables, a
// library state and security core over it, the cheap verifier costs, and an empty UI script (so any
// message box that a test does not expect fails it).
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/text/calendar.h"
#include "runtime/text/text.h"
#include "runtime/text/text_log.h"
#include "runtime/windows/ui_script.h"
#include "security/password_verifier.h"
#include "security/security_core.h"
#include "store/security_tables.h"
#include "tables/table.h"
#include "tests/support/postgres.h"
#include "tests/support/temp_dir.h"

namespace warden::security::test {

using ::warden::test::TempDir;

// The library's texts in the tests: the built-in defaults. Every look-up goes to the log of
// looked-up texts, from which a test learns which keys the shipped language files must hold.
inline std::string fixedText(std::string_view section, std::string_view key,
                             std::string_view defaultText) {
    runtime::logTextLookUp(section, key);
    return std::string(defaultText);
}

// libsodium's least costs: fast enough for tests that make many verifiers.
inline constexpr VerifierCost kTestCost{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
// Costs libsodium refuses: every hash fails at once, as it does when the memory it needs cannot
// be had.
inline constexpr VerifierCost kFailingCost{0, crypto_pwhash_MEMLIMIT_MIN};

class SecurityFixture : public ::testing::Test {
  protected:
    // `without`: tables the set is made without (a set made before they existed).
    explicit SecurityFixture(std::string extraSettings = {},
                             ::warden::test::Engine engine = ::warden::test::Engine::SQLite,
                             std::vector<store::SecurityTable> without = {})
        : previous_(std::filesystem::current_path()) {
        if (engine == ::warden::test::Engine::PostgreSQL) {
            if (::warden::test::postgresAvailable())
                place_.emplace(engine);
            else
                skipped_ = true;  // and the table set stays a directory
        }
        setVerifierCostForTests(kTestCost);
        std::filesystem::current_path(current.path());
        current.write("Warden.Ini", "[Warden]\npath=" + tableDirectory() + "\n" + extraSettings);
        for (const store::SecurityTable table : store::kSetupOrder) {
            if (std::find(without.begin(), without.end(), table) != without.end()) {
                continue;
            }
            tables::Table created(store::definitionOf(table), tableName(table));
            EXPECT_EQ(created.create(), tables::kNoError);
        }
    }
    ~SecurityFixture() override {
        core_.reset();
        state_.reset();
        std::filesystem::current_path(previous_);
        setVerifierCostForTests(kVerifierCost);
    }

    void SetUp() override {
        if (skipped_)
            GTEST_SKIP() << "no PostgreSQL server: run the tests through scripts/with-postgres";
    }

    std::string tableDirectory() const {
        return place_ ? place_->directory() : tablesDir.path().string() + "/";
    }
    std::string tableName(store::SecurityTable table) const {
        return store::tableName(tableDirectory(), table);
    }

    // The core, built on first use so that a test can change Warden.Ini (or its texts) before.
    SecurityCore& core() {
        if (!core_) {
            state_ = std::make_unique<LibraryState>(texts_, captions_);
            core_ = std::make_unique<SecurityCore>(*state_);
        }
        return *core_;
    }
    // The texts and captions the core's library state looks up (before its first use).
    void useTexts(store::TextLookup texts, CaptionLookup captions = {}) {
        texts_ = std::move(texts);
        captions_ = std::move(captions);
    }
    LibraryState& state() {
        core();
        return *state_;
    }
    // Lets go of the core and its library state, and so of every table they hold open (before
    // the test forks a child, say); the next core() builds them anew.
    void dropCore() {
        core_.reset();
        state_.reset();
    }

    // What a login does before the access operations: the access table held, the application
    // registered.
    std::int32_t logIntoTables(std::string_view application) {
        state().loadConfiguration();
        state().acquireAccessTable();
        return core().names().registerName(application);
    }

    // Adds an operator record (login stored scrambled, password as a verifier); returns its
    // number, the record number.
    std::int16_t addOperator(std::string_view login, std::string_view first,
                             std::string_view surname, std::string_view password = "secret") {
        tables::Table table(store::definitionOf(store::SecurityTable::Operators),
                            tableName(store::SecurityTable::Operators));
        EXPECT_EQ(table.open(), tables::kNoError);
        state().loadConfiguration();
        tables::Record& record = table.record();
        record.setText("LOGIN", core().scrambleField(login).substr(0, store::kLoginWidth));
        record.setText("FIRSTNAME", first);
        record.setText("SURNAME", surname);
        record.setText("PASSWORD", createVerifier(password));
        EXPECT_EQ(table.add(), tables::kNoError);
        const auto number = static_cast<std::int16_t>(table.recordNumber());
        record.setInt16("NUMBER", number);
        EXPECT_EQ(table.put(), tables::kNoError);
        return number;
    }

    // Writes an access record directly.
    void putAccess(std::int32_t app, std::int32_t op, std::int32_t slot, std::int32_t value) {
        core().access().set(app, op, slot, value);
    }

    // A table of the set, opened apart from the core's.
    tables::Table openTable(store::SecurityTable which) {
        tables::Table table(store::definitionOf(which), tableName(which));
        EXPECT_EQ(table.open(), tables::kNoError);
        return table;
    }

    // Every record of a table in physical order.
    std::vector<tables::Record> storedRecords(store::SecurityTable which) {
        tables::Table table = openTable(which);
        std::vector<tables::Record> all;
        table.setPhysical();
        while (table.next() == tables::kNoError) {
            all.push_back(table.record());
        }
        return all;
    }

    const ::warden::test::TempDir current;
    const ::warden::test::TempDir tablesDir;
    runtime::ScopedUiScript script{std::string_view{}};

  private:
    std::optional<::warden::test::TableSetPlace> place_;
    bool skipped_ = false;
    std::filesystem::path previous_;
    store::TextLookup texts_ = fixedText;
    CaptionLookup captions_;
    std::unique_ptr<LibraryState> state_;
    std::unique_ptr<SecurityCore> core_;
};

}  // namespace warden::security::test
