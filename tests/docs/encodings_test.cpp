// The Qt host's conversion of docs/encodings.md, as it is printed there (the build takes the
// block out of the document): code page 1252 to Unicode and back, including the bytes 0x80 to
// 0x9F that are not Latin-1, characters the code page lacks as "?", a text of the code page 850
// language file through LINGO_OEM_TEXT, and the exports it names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"

#include "qt_conversion.h"

namespace {

TEST(EncodingsExample, ConvertsBothWays) {
    EXPECT_EQ(fromWarden("caf\xE9 \x80 \x8A\x9C \x9F"), QString::fromUtf8("café € Šœ Ÿ"));
    EXPECT_EQ(toWarden(QString::fromUtf8("café € Šœ Ÿ")), QByteArray("caf\xE9 \x80 \x8A\x9C \x9F"));
    // A snowman and an emoji (a surrogate pair) have no place in the code page: one "?" each.
    EXPECT_EQ(toWarden(QString::fromUtf8("a☃b😀c")), QByteArray("a?b?c"));
    EXPECT_EQ(fromWarden(toWarden(QString::fromUtf8("Grüße"))), QString::fromUtf8("Grüße"));
}

TEST(EncodingsExample, ReadsTheCodePage850FileAndCallsTheExports) {
    const warden::test::TempDir directory;
    // "Café" and "Größe" in code page 850, as the installed language files hold them.
    const std::string file =
        directory.write("texts.ini",
                        "[Intl]\nsLanguage=deu\n[deuMain]\nTitle=Caf\x82\nSize=Gr\x94\xE1"
                        "e\n");
    std::snprintf(PROJECTINI, sizeof PROJECTINI, "%s", file.c_str());
    EXPECT_EQ(hostText("Main", "Title", "Orders"), QString::fromUtf8("Café"));
    EXPECT_EQ(hostText("Main", "Size", "Size"), QString::fromUtf8("Größe"));
    EXPECT_EQ(hostText("Main", "Missing",
                       "Gr\xF6\xDF"
                       "e"),
              QString::fromUtf8("Größe"));
    EXPECT_EQ(userName(7), QString());  // nobody logged in
    EXPECT_EQ(rightsOn(QString::fromUtf8("Bestellungen"), 7), 0);
    useLogo(QString::fromUtf8("/nowhere/logo-é.png"));
}

}  // namespace
