// The standard messages word for word, shown through the scripted message-box backend: caption,
// icon, buttons, default button, text, and whether (and with which halt text) the application
// ends afterwards.
#include "store/standard_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/program/program_end.h"
#include "runtime/windows/ui_script.h"
#include "tables/errors.h"

namespace warden::store {
namespace {

// Runs each row of a table through one parameterized test, which presses the row's button by
// script and compares what was shown. A MessageCase goes into showStandardMessage(), and the
// result comes back by two ways: the record of shown windows gives texts and buttons, while a
// ProgramEnded exception or the returned button tells how the call finished. The script and the
// end capture must be in place before the message is shown. The plain tests check how error texts
// are built and how the caller's text enters a message.
struct MessageCase {
    StandardMessage message;
    TableError error;
    std::string t1;
    std::string answer;  // the button the script presses
    std::string caption;
    std::string icon;
    std::string buttons;
    // Checked apart from answer, since the script can press a button other than the default:
    // RecordDeleteRetry answers Yes while Cancel is the default.
    std::string defaultButton;
    std::string text;
    std::optional<std::string> haltText;  // empty when the message returns
};

// With no text and code 0, the shown "File Not Found (2)" has to come from the error number alone.
const TableError kNotFound{tables::kFileNotFound, "", 0};
// A driver error brings its own text and code, so messages show "disk I/O error (778)" and not the
// number kDriverError.
const TableError kDriver{tables::kDriverError, "disk I/O error", 778};
const TableError kChanged{tables::kRecordChanged, "", 0};
// Carries no error; UpdateOperationError treats it like kRecordChanged and shows the short text
// about another station.
const TableError kNone{};
const TableError kDuplicate{tables::kDuplicateKey, "", 0};

// InvalidKey appears twice because its buttons part ways: Yes returns to the caller, No ends the
// program with a halt text. UpdateOperationError has three rows: kChanged and kNone lead to the
// same short text and drop t1, while kDriver brings the long one with t1 as the probable cause.
// The first row has blanks after the table name, which are gone before the full stop in the
// expected text.
const MessageCase kCases[] = {
    {StandardMessage::InvalidFile, kNotFound, "/srv/sec/Wrdn\\!ope  ", "OK", "Invalid File",
     "information", "OK", "OK",
     "Error: (File Not Found (2)) accessing /srv/sec/Wrdn\\!ope.  Press OK to end this "
     "application.",
     "Invalid File!"},
    {StandardMessage::InvalidKey, kNotFound, "/srv/sec/Wrdn\\!sna", "Yes", "Invalid Key",
     "exclamation", "Yes+No", "Yes",
     "/srv/sec/Wrdn\\!sna key file is invalid.  Do you want to rebuild the key?", std::nullopt},
    {StandardMessage::InvalidKey, kNotFound, "/srv/sec/Wrdn\\!sna", "No", "Invalid Key",
     "exclamation", "Yes+No", "Yes",
     "/srv/sec/Wrdn\\!sna key file is invalid.  Do you want to rebuild the key?", "Invalid Key!"},
    {StandardMessage::KeyRebuildError, kDriver, "T", "OK", "Key Rebuild Error", "information", "OK",
     "OK", "Error: (disk I/O error (778)) repairing key for T.  Press OK to end this application.",
     "Error Rebuilding Key!"},
    {StandardMessage::FileCreationError, kNotFound, "T", "OK", "File Creation Error", "information",
     "OK", "OK", "Error: (File Not Found (2)) creating T.  Press OK to end this application.",
     "File Creation Error!"},
    {StandardMessage::CreatedFileOpenError, kNotFound, "T", "OK", "File Creation Error",
     "information", "OK", "OK",
     "Error: (File Not Found (2)) opening created file:T.  Press OK to end this application.",
     "File Creation Error!"},
    {StandardMessage::RecordInsertError, kDuplicate, "", "OK", "Record Insert Error", "information",
     "OK", "OK",
     "An error was experienced during the update of record.  Error: Creates Duplicate Key (40).",
     std::nullopt},
    {StandardMessage::UpdateOperationError, kChanged, "anything", "OK", "Update Operation Error",
     "information", "OK", "OK", "This record was changed by another station.", std::nullopt},
    {StandardMessage::UpdateOperationError, kNone, "anything", "OK", "Update Operation Error",
     "information", "OK", "OK", "This record was changed by another station.", std::nullopt},
    {StandardMessage::UpdateOperationError, kDriver, "the disk is full", "OK",
     "Update Operation Error", "information", "OK", "OK",
     "An error (disk I/O error (778)) was experienced when attempting to update a record from "
     "the file.  Probable Cause: the disk is full.",
     std::nullopt},
    {StandardMessage::RecordUpdateRetry, kNone, "", "Cancel", "Record Update Error", "information",
     "Yes+No+Cancel", "Cancel",
     "An error was experienced changing this record.  Do you want to try to save again?",
     std::nullopt},
    {StandardMessage::DeleteOperationError, kNotFound, "/d/Wrdn\\!ope", "OK",
     "Delete Operation Error", "information", "OK", "OK",
     "An error (File Not Found (2)) was experienced when attempting to delete a record from the "
     "file /d/Wrdn\\!ope.",
     std::nullopt},
    {StandardMessage::RecordDeleteRetry, kNone, "", "Yes", "Record Update Error", "information",
     "Yes+No+Cancel", "Cancel",
     "An error was experienced deleting this record.  Do you want to try to save again?",
     std::nullopt},
    {StandardMessage::DuplicateKeyError, kDuplicate, "OPE:LOGINKEY", "OK", "Duplicate Key Error",
     "information", "OK", "OK",
     "Adding this record creates a duplicate entry for the key:OPE:LOGINKEY", std::nullopt},
    {StandardMessage::FileAccessError, kDriver, "/d/Wrdn\\!log", "OK", "File Access Error",
     "information", "OK", "OK",
     "File (/d/Wrdn\\!log) could not be opened.  Error: disk I/O error (778).", std::nullopt},
    {StandardMessage::ConfirmDelete, kNone, "", "Cancel", "Confirm Delete", "exclamation",
     "OK+Cancel", "Cancel",
     "You've selected to delete the highlighted record.  Press OK to confirm deletion of this "
     "record.",
     std::nullopt},
    {StandardMessage::UpdateCancelled, kNone, "", "No", "Update Cancelled", "exclamation",
     "Yes+No+Cancel", "No", "Do you want to save the changes to this record?", std::nullopt},
    {StandardMessage::RecordRetrievalError, kNotFound, "Operators", "OK", "Record Retrieval Error",
     "information", "OK", "OK",
     "Error: (File Not Found (2)) attempting to access a record from the Operators file.  "
     "Returning to previous window.",
     std::nullopt},
    {StandardMessage::ViewOpenError, kNotFound, "", "OK", "View Open Error", "information", "OK",
     "OK",
     "Error: (File Not Found (2)) attempting to open the current VIEW. Filter and Range Limits "
     "ignored.",
     std::nullopt},
};

class StandardMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(StandardMessageTest, ShowsItsTextAndEndsOnlyWhenItShould) {
    const MessageCase& c = GetParam();
    runtime::ScopedUiScript script("answer " + c.answer + "\n");
    // Turns an end of the program into a ProgramEnded exception, so a halting message leaves the
    // test process running.
    runtime::ScopedProgramEndCapture capture;
    std::optional<std::string> halted;
    std::int32_t pressed = 0;
    try {
        // When the message ends the program, the exception leaves before the assignment and
        // pressed keeps its 0.
        pressed = showStandardMessage(c.message, c.error, c.t1);
    } catch (const runtime::ProgramEnded& end) {
        halted = end.end().haltText;
    }
    runtime::expectUiScriptConsumed();
    const auto& shown = runtime::uiRecord().front();
    EXPECT_EQ(shown.kind, "message");
    EXPECT_EQ(shown.detail("text"), c.text);
    EXPECT_EQ(shown.detail("caption"), c.caption);
    EXPECT_EQ(shown.detail("icon"), c.icon);
    EXPECT_EQ(shown.detail("buttons"), c.buttons);
    EXPECT_EQ(shown.detail("default"), c.defaultButton);
    // Compares two optionals, so a row with nullopt also fails when the program ended with an
    // empty halt text.
    EXPECT_EQ(halted, c.haltText);
    if (!halted) {
        EXPECT_EQ(runtime::messageButtonName(pressed), c.answer);
    }
}

// Makes one test of each row, so a wrong text fails alone and the other rows still run.
INSTANTIATE_TEST_SUITE_P(EveryMessage, StandardMessageTest, ::testing::ValuesIn(kCases));

TEST(ErrorTextTest, DriverErrorShowsTheDriversOwnTextAndCode) {
    EXPECT_EQ(errorText({tables::kDriverError, "database disk image is malformed", 11}),
              "database disk image is malformed (11)");
    // For this number the text and the code 5 passed in are dropped: the standard text and the
    // number 32 are shown.
    EXPECT_EQ(errorText({tables::kFileLocked, "ignored for other numbers", 5}),
              std::string(tables::standardErrorText(tables::kFileLocked)) + " (32)");
}

TEST(ErrorTextTest, IsCutTo150Bytes) {
    // 400 letters and " (1)" make 404 bytes, so the cut drops the code along with the surplus
    // letters.
    const std::string text = errorText({tables::kDriverError, std::string(400, 'x'), 1});
    EXPECT_EQ(text, std::string(kErrorTextWidth, 'x'));
}

TEST(StandardMessageBoxTest, BarInATableNameIsNoLineBreak) {
    EXPECT_FALSE(standardMessageBox(StandardMessage::FileAccessError, kNone, "a|b").barBreaksLine);
}

TEST(StandardMessageBoxTest, MarkersInsideTheCallersTextStayAsTheyAre) {
    // The result would differ if the inserted text were searched for markers again after it was
    // put in.
    const auto box = standardMessageBox(StandardMessage::DuplicateKeyError, kNone, "{E}{1}");
    EXPECT_EQ(box.text, "Adding this record creates a duplicate entry for the key:{E}{1}");
}

}  // namespace
}  // namespace warden::store
