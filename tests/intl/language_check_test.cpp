// lingo-irf's checks of a language resource file, one file per case: keys the reference language
// has and another lacks (the reference in the file or in another file), keys of the libraries'
// sections that no window uses, access letters that clash in one window (button lists included),
// texts in the wrong code page in either form, and sections an import would leave out.
#include "intl/tool/language_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intl/resource_table.h"
#include "intl/tool/resource_transfer.h"
#include "tests/support/temp_dir.h"

namespace warden::lingo::tool {
namespace {

using test::TempDir;

// Writes language files to a temporary directory, runs checkLanguageFile on them and compares the
// findings with the exact lines expected. One table of cases covers the INI form with the
// reference language named in the request; the tests after it take the reference from a second
// file, check the table form, and ask for files that do not exist. A report carries its outcome in
// two places: failure says why a file could not be read, and findings holds what was found in a
// file that could. findingsOf turns the findings into plain lines, so that severity, wording,
// order and number are compared at once.
struct CheckCase {
    std::string name;
    // Bytes outside ASCII are written as hex escapes. A literal is split after an escape when the
    // next letter is itself a hex digit: in "\xE1" "e" the escape would otherwise take in the e.
    std::string contents;  // an INI form
    Encoding encoding;
    std::string referenceLanguage;
    // In the order the check reports them; an empty list means that nothing at all may be found.
    std::vector<std::string> findings;  // "error: ..." or "warning: ..."
};

// The prefix carries the severity into the comparison: a warning that turns into an error fails a
// test even when its text stays the same.
std::vector<std::string> findingsOf(const CheckReport& report) {
    std::vector<std::string> lines;
    for (const CheckFinding& finding : report.findings) {
        lines.push_back((finding.error ? "error: " : "warning: ") + finding.text);
    }
    return lines;
}

// Keys are compared in one direction, from the reference to the other languages. With enu as the
// reference, deu lacks InvalidPIN and gets an error; with deu as the reference, the same extra key
// in enu is no finding. A key with a user number counts on its own: deu has NoFile, yet 12NoFile
// is still reported as missing.
TEST(LanguageCheckTest, FindsWhatATranslatorMustKnow) {
    // The access letter is the one after a single "&", and "&&" is skipped: "&&First &Surname" has
    // the letter S. Texts that the file does not set take part too: S clashes with the caption
    // "&Surname" of ?pSurname, which this file never mentions. Items of a button list count for
    // the window's buttons as well, so "&Cambiar", the fifth item of the list, clashes with
    // "&Cerrar" of ?Close on the letter C.
    const std::vector<CheckCase> cases = {
        {"a complete translation",
         "[enuMessages]\nNoFile=No file\n[deuMessages]\nNoFile=Keine Datei\n",
         Encoding::kCp850,
         "enu",
         {}},
        {"a missing key, also for a user",
         "[enuMessages]\nNoFile=No file\nInvalidPIN=Wrong PIN\n12NoFile=Yours\n"
         "[deuMessages]\nNoFile=Keine Datei\n",
         Encoding::kCp850,
         "enu",
         {"error: deu: [deuMessages] InvalidPIN: missing, which enu has",
          "error: deu: [deuMessages] 12NoFile: missing, which enu has"}},
        {"the reference named",
         "[enuMessages]\nNoFile=No file\nInvalidPIN=Wrong PIN\n[deuMessages]\nNoFile=Keine\n",
         Encoding::kCp850,
         "deu",
         {}},
        {"no texts of the reference",
         "[deuMessages]\nNoFile=Keine Datei\n",
         Encoding::kCp850,
         "enu",
         {"warning: no texts of the reference language enu in this file: no keys compared (name "
          "the reference with --against)"}},
        {"keys no window uses, in the libraries' sections only",
         "[Intl]\nsLanguage=enu\n[enuMessages]\nNoFile=x\nNoSuchText=y\n[enuMyHost]\nAnything=z\n"
         "[enuWarn]\nAny=w\n",
         Encoding::kCp850,
         "enu",
         {"warning: enu: [enuMessages] NoSuchText: no window of the libraries looks this key up"}},
        {"access letters that clash in one window",
         "[enuwd_operatorform]\n?pFirstName=&First Name\n?pSurname=&Family name\n",
         Encoding::kCp850,
         "enu",
         {"error: enu: WD_OPERATORFORM$FORMWINDOW: \"&First Name\" (?pFirstName) and \"&Family "
          "name\" (?pSurname) share the access letter F"}},
        {"a clash with a default caption and \"&&\", which is no access letter",
         "[enuwd_operatorform]\n?pFirstName=&&First &Surname\n",
         Encoding::kCp850,
         "enu",
         {"error: enu: WD_OPERATORFORM$FORMWINDOW: \"&&First &Surname\" (?pFirstName) and "
          "\"&Surname\" (?pSurname) share the access letter S"}},
        {"a clash with an item of the button list",
         "[espButton]\nButton=&Seleccionar,&Insertar,&Borrar,&Imprimir,&Cambiar\n"
         "[espwd_operatorbrowse]\n?Close=&Cerrar\n",
         Encoding::kCp850,
         "esp",
         {"error: esp: WD_OPERATORBROWSE$BROWSEWINDOW: \"&Cambiar\" (?Change) and \"&Cerrar\" "
          "(?Close) share the access letter C"}},
        {"a clash with an item of the runtime's button captions",
         "[deuClaEnv]\nCLABUTTON=&OK,&Ja,&Nein,&Abbrechen,&Ignorieren,&Wiederholen,&Abbrechen,"
         "&Hilfe\n[deuwd_LoginText]\n?pLogin=&Anmeldename\n",
         Encoding::kCp850,
         "deu",
         {"error: deu: WD_LOGIN$WINDOW: \"&Anmeldename\" (?pLogin) and \"&Abbrechen\" (?Cancel) "
          "share the access letter A"}},
        {"the same letter in two windows is no clash",
         "[enuwd_LockScreen]\n?Ok=&OK\n[enuwd_About]\n?Ok=&OK\n",
         Encoding::kCp850,
         "enu",
         {}},
        {"UTF-8 in a file read as code page 850",
         "[enuMessages]\nNoFile=No file\nInvalidPIN=Caf\xC3\xA9\n",
         Encoding::kCp850,
         "enu",
         {"error: line 3 holds UTF-8 (a multi-byte sequence), not code page 850"}},
        {"UTF-8 in a file read as code page 1252",
         "[enuMessages]\nNoFile=\xE2\x80\x9Cx\xE2\x80\x9D\n",
         Encoding::kCp1252,
         "enu",
         {"error: line 2 holds UTF-8 (a multi-byte sequence), not code page 1252"}},
        {"code page 850 said to be UTF-8",
         "[deuMessages]\nNoFile=Gr\x81\xE1"
         "e\n",
         Encoding::kUtf8,
         "deu",
         {"error: line 2 holds bytes that are not UTF-8"}},
        {"UTF-8 that code page 1252 lacks",
         "[plkMessages]\nNoFile=\xC5\x81\xC3\xB3"
         "d\xC5\xBA\n",
         Encoding::kUtf8,
         "plk",
         {"error: line 2 holds U+0141, which code page 1252 lacks"}},
        {"a section an import leaves out",
         "[Messages]\nNoFile=x\n[enuMessages]\nNoFile=No file\n",
         Encoding::kCp850,
         "enu",
         {"warning: an import leaves out [Messages]: not a language code and a section: \"mes\" "
          "is no language that [Intl] names, and \"sages\" no section of the file or of the "
          "libraries"}},
    };
    for (const CheckCase& c : cases) {
        const TempDir dir;
        CheckRequest request;
        request.file = dir.write("texts.ini", c.contents);
        request.iniEncoding = c.encoding;
        request.referenceLanguage = c.referenceLanguage;
        const CheckReport report = checkLanguageFile(request);
        // Text in the wrong code page is a finding and no failure, so this stays empty for the
        // encoding cases as well.
        EXPECT_EQ(report.failure, "") << c.name;
        EXPECT_EQ(findingsOf(report), c.findings) << c.name;
    }
}

// The reference is another file's language: its sLanguage, else its one language.
TEST(LanguageCheckTest, ComparesWithTheLanguageOfAnotherFile) {
    const TempDir dir;
    const std::string spanish =
        dir.write("Spanish.ini", "[Intl]\nsLanguage=esp\n[espMessages]\nNoFile=No hay archivo\n");
    struct Reference {
        std::string contents;
        std::vector<std::string> findings;
    };
    // In the first file sLanguage=enu decides, so UnusableKey, which only its deu section has, is
    // not asked of the Spanish file. The second file has no sLanguage and holds just deu, so the
    // same key is now reported as missing.
    const std::vector<Reference> references = {
        {"[Intl]\nsLanguage=enu\n[enuMessages]\nNoFile=No file\nInvalidPIN=Wrong PIN\n"
         "[deuMessages]\nNoFile=Keine Datei\nUnusableKey=x\n",
         {"error: esp: [espMessages] InvalidPIN: missing, which enu has"}},
        {"[deuMessages]\nNoFile=Keine Datei\nUnusableKey=x\n",
         {"error: esp: [espMessages] UnusableKey: missing, which deu has"}},
    };
    for (const Reference& reference : references) {
        CheckRequest request;
        request.file = spanish;
        request.referenceFile = dir.write("reference.ini", reference.contents);
        const CheckReport report = checkLanguageFile(request);
        EXPECT_EQ(report.failure, "");
        EXPECT_EQ(findingsOf(report), reference.findings) << reference.contents;
    }
}

// The table form is checked the same way; its texts are code page 1252, so UTF-8 in them was
// imported in the wrong code page.
TEST(LanguageCheckTest, ChecksTheTableForm) {
    const TempDir dir;
    const std::string table = dir.file("texts.irf");
    ASSERT_EQ(createResourceFile(table), 0);
    // One report goes through both reading and storing, so the single assertion below covers a
    // failure of either step.
    TransferReport imported;
    // Read as code page 1252, the UTF-8 bytes C3 BC C3 9F are taken as four characters instead of
    // two letters, which puts the garbled text into the table that the check must recognise.
    storeRecords(table,
                 readIniForm(dir.write("texts.ini",
                                       "[enuMessages]\nNoFile=No file\nInvalidPIN=Wrong PIN\n"
                                       "[deuMessages]\nNoFile=Gr\xC3\xBC\xC3\x9F"
                                       "e\n"),
                             Encoding::kCp1252, imported),
                 imported);
    ASSERT_FALSE(imported.failed()) << imported.failure;
    CheckRequest request;
    request.file = table;
    // A table has no lines to point at, so the finding names the section and the key instead. No
    // reference is set in the request; enu is the one the finding names.
    EXPECT_EQ(findingsOf(checkLanguageFile(request)),
              (std::vector<std::string>{
                  "error: [deuMessages] NoFile: holds UTF-8 (a multi-byte sequence) read as code "
                  "page 1252",
                  "error: deu: [deuMessages] InvalidPIN: missing, which enu has"}));
}

TEST(LanguageCheckTest, AFileThatCannotBeReadSaysWhy) {
    const TempDir dir;
    CheckRequest request;
    request.file = dir.file("absent.ini");
    EXPECT_EQ(checkLanguageFile(request).failure, request.file + ": no such file");
    request.file = dir.write("texts.ini", "[enuMessages]\nNoFile=x\n");
    // The checked file can be read now, so the failure must name the reference file.
    request.referenceFile = dir.file("absent.irf");
    EXPECT_EQ(checkLanguageFile(request).failure, request.referenceFile + ": no such file");
}

}  // namespace
}  // namespace warden::lingo::tool
