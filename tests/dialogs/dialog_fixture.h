// A table set of its own for each dialog test, with the application SALES registered: users
// with their levels, a logged-in session, the operator record buffer loaded with a user as a
// list leaves it before it runs the user form, and reads of the stored records that go around
// the library's own buffers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text.h"
#include "security/window_request.h"
#include "store/security_tables.h"
#include "tests/security/security_fixture.h"

namespace warden::dialogs::test {

class DialogFixture : public security::test::SecurityFixture {
  protected:
    DialogFixture() { app = logIntoTables("SALES"); }
    ~DialogFixture() override {
        while (heldOperators_-- > 0) {
            state().release(store::SecurityTable::Operators);
        }
    }

    // Adds a user with a level in SALES; returns his number.
    std::int16_t addUser(std::string_view login, std::string_view first, std::string_view surname,
                         std::int32_t level) {
        const std::int16_t number = addOperator(login, first, surname);
        putAccess(app, number, store::kLevelSlot, level);
        return number;
    }

    void logIn(std::int16_t number, std::int32_t level, std::string login = "ANNA") {
        core().sessions().completeLogin(app, number, level, std::move(login));
    }

    // Leaves user `number` in the operator record buffer as the record read last, as a list
    // does before it runs the user form.
    void holdUser(std::int16_t number) {
        state().acquireOperatorTable();
        ++heldOperators_;
        tables::Table& table = state().tables()[store::SecurityTable::Operators].table();
        ASSERT_EQ(table.getRecord(number), tables::kNoError);
    }

    security::WindowResponse run(void (*window)(security::SecurityCore&, std::int32_t),
                                 security::WindowRequest request) {
        state().handover().request = request;
        window(core(), app);
        return state().handover().response;
    }

    tables::Table openTable(store::SecurityTable which) {
        tables::Table table(store::definitionOf(which), tableName(which));
        EXPECT_EQ(table.open(), tables::kNoError);
        return table;
    }

    // The stored operator record of `number`, or nothing.
    std::optional<tables::Record> storedUser(std::int16_t number) {
        tables::Table table = openTable(store::SecurityTable::Operators);
        if (table.getRecord(number) != tables::kNoError) {
            return std::nullopt;
        }
        return table.record();
    }

    // The stored operator records, in physical order.
    std::vector<tables::Record> storedUsers() {
        tables::Table table = openTable(store::SecurityTable::Operators);
        std::vector<tables::Record> all;
        table.setPhysical();
        while (table.next() == tables::kNoError) {
            all.push_back(table.record());
        }
        return all;
    }

    // The stored access value of (SALES, op, slot), or nothing when there is no record.
    std::optional<std::int32_t> storedAccess(std::int16_t op, std::int16_t slot) {
        tables::Table table = openTable(store::SecurityTable::Access);
        table.record().setInt16("APPLICATION", static_cast<std::int16_t>(app));
        table.record().setInt16("OPERATOR", op);
        table.record().setInt16("HASHNUMBER", slot);
        if (table.get("KEY") != tables::kNoError) {
            return std::nullopt;
        }
        return table.record().int32("ACCESS");
    }

    std::int32_t records(store::SecurityTable which) { return openTable(which).records(); }

    // The texts of the message boxes shown so far.
    static std::vector<std::string> messages() {
        std::vector<std::string> texts;
        for (const runtime::UiRecordEntry& entry : runtime::uiRecord()) {
            if (entry.kind == "message") {
                texts.push_back(entry.detail("text"));
            }
        }
        return texts;
    }

    std::int32_t app = 0;

  private:
    int heldOperators_ = 0;
};

}  // namespace warden::dialogs::test
