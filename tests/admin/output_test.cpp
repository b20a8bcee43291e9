// What the administration tools print: CSV cells as RFC 4180 quotes them, with the cells a
// spreadsheet would run as a formula neutralised; the code page of the table set as UTF-8 and
// back; the three forms of a listing.
#include "admin/output.h"

#include <gtest/gtest.h>

#include <sstream>

namespace warden::admin {
namespace {

TEST(CsvCell, QuotesAndNeutralises) {
    struct Case {
        std::string text;
        std::string cell;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1+1", "'+1+1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTAB", "'\tTAB"},
        {"\rCR", "\"'\rCR\""},
        {"a=b", "a=b"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(csvCell(each.text), each.cell) << each.text;
    }
}

TEST(CodePage, RoundTripsEveryDefinedByte) {
    std::string all;
    for (int byte = 1; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    const std::string utf8 = utf8FromCp1252(all);
    EXPECT_EQ(cp1252FromUtf8(utf8), all);
    EXPECT_EQ(utf8FromCp1252("M\xFCller \x80"), "M\xC3\xBCller \xE2\x82\xAC");
    EXPECT_EQ(cp1252FromUtf8("\xE2\x82\xAC"), std::string("\x80"));
    EXPECT_FALSE(cp1252FromUtf8("\xE4\xB8\xAD"));  // a character the code page has no place for
    EXPECT_FALSE(cp1252FromUtf8("\xC3"));          // cut short
}

TEST(Listing, PrintsTableCsvAndJson) {
    Listing listing({"LOGIN", "LEVEL", "N"}, {"login", "level", "n"});
    listing.add({std::string("anna"), std::string("Supervisor"), std::int64_t{3}});
    listing.add({std::string("=bad\x01"), std::string("Operator, too"), std::int64_t{-1}});
    std::ostringstream table;
    listing.print(OutputFormat::Table, table);
    EXPECT_EQ(table.str(),
              "LOGIN  LEVEL          N\n"
              "anna   Supervisor     3\n"
              "=bad?  Operator, too  -1\n");
    std::ostringstream csv;
    listing.print(OutputFormat::Csv, csv);
    EXPECT_EQ(csv.str(),
              "login,level,n\r\nanna,Supervisor,3\r\n'=bad\x01,\"Operator, too\",'-1\r\n");
    std::ostringstream json;
    listing.print(OutputFormat::Json, json);
    EXPECT_NE(json.str().find("\"n\": 3"), std::string::npos) << json.str();
    EXPECT_NE(json.str().find("\"login\": \"=bad\\u0001\""), std::string::npos) << json.str();
}

}  // namespace
}  // namespace warden::admin
