// A table set of its own for each dialog test, with the application SALES registered: users
// with their levels (and passwords), a logged-in session as a login leaves it, the operator
// record buffer loaded with a user as a list leaves it before it runs the user form, reads of
// the stored records that go around the library's own buffers, and looks at the UI record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/text/text.h"
#include "runtime/windows/ui_script.h"
#include "security/window_request.h"
#include "store/security_tables.h"
#include "tests/security/security_fixture.h"

namespace warden::dialogs::test {

// A text look-up that shows the key, in angle brackets, for every text of `section`, and the
// default for every other.
inline store::TextLookup keysAsTexts(std::string_view section) {
    return [section = std::string(section)](std::string_view asked, std::string_view key,
                                            std::string_view defaultText) {
        return asked == section ? "<" + std::string(key) + ">" : std::string(defaultText);
    };
}

// A caption look-up that shows what was asked: "section.key.item.default".
inline std::string namedCaption(std::string_view section, std::string_view key,
                                std::string_view defaultText, std::int32_t item) {
    return std::string(section) + "." + std::string(key) + "." + std::to_string(item) + "." +
           std::string(defaultText);
}

class DialogFixture : public security::test::SecurityFixture {
  protected:
    // The core looks its texts and captions up through `texts` and `captions`; Warden.Ini holds
    // `extraSettings` after the table set's path; the table set is kept by `engine`.
    // `without`: tables the set is made without (a set made before they existed).
    explicit DialogFixture(store::TextLookup texts = security::test::fixedText,
                           security::CaptionLookup captions = {}, std::string extraSettings = {},
                           ::warden::test::Engine engine = ::warden::test::Engine::SQLite,
                           std::vector<store::SecurityTable> without = {})
        : SecurityFixture(std::move(extraSettings), engine, std::move(without)) {
        useTexts(std::move(texts), std::move(captions));
        app = logIntoTables("SALES");
    }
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

    // Adds a user with a password and a level in SALES; returns his number.
    std::int16_t addUserWithPassword(std::string_view login, std::string_view password,
                                     std::int32_t level) {
        const std::int16_t number = addOperator(login, "First", login, password);
        putAccess(app, number, store::kLevelSlot, level);
        return number;
    }

    // Adds a user with a password and logs him in to SALES with `options`, as a login leaves
    // the session; returns his number.
    std::int16_t logInAs(std::string_view login, std::string_view password, std::int32_t level,
                         std::int32_t options = 0) {
        const std::int16_t number = addUserWithPassword(login, password, level);
        core().sessions().startLogin(app, options);
        core().sessions().completeLogin(app, number, level, std::string(login));
        return number;
    }

    // The verifier stored for an operator now.
    std::string storedPassword(std::int16_t number) {
        const auto stored = storedUser(number);
        EXPECT_TRUE(stored.has_value()) << number;
        return stored ? stored->text("PASSWORD") : std::string{};
    }

    std::int32_t operatorHolders() {
        return state().tables()[store::SecurityTable::Operators].useCount();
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
        for (const runtime::UiRecordEntry& entry : shown("message")) {
            texts.push_back(entry.detail("text"));
        }
        return texts;
    }

    // The entries recorded of one kind, and of those the ones with a detail of that value.
    static std::vector<runtime::UiRecordEntry> shown(std::string_view kind,
                                                     std::string_view detail = {},
                                                     std::string_view value = {}) {
        std::vector<runtime::UiRecordEntry> found;
        for (const runtime::UiRecordEntry& entry : runtime::uiRecord()) {
            if (entry.kind == kind && (detail.empty() || entry.detail(detail) == value)) {
                found.push_back(entry);
            }
        }
        return found;
    }

    // True when no recorded entry holds `secret`.
    static bool recordKeeps(std::string_view secret) {
        for (const runtime::UiRecordEntry& entry : runtime::uiRecord()) {
            if (entry.describe().find(secret) != std::string::npos) {
                return false;
            }
        }
        return true;
    }

    std::int32_t app = 0;

  private:
    int heldOperators_ = 0;
};

}  // namespace warden::dialogs::test
