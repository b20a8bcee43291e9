// The checks of `lingo-irf check`: what a translator needs to know about a language resource file
// before the libraries read it.
//
// Errors: a key of the reference language that another language of the file lacks; two captions
// shown in one window of the libraries (or in the user browse's context menu) that share an
// access letter, the button captions of sections "Button" and "ClaEnv" taken in the same
// language; a text in the wrong code page (multi-byte UTF-8 sequences in an INI form said to be
// code page 850 or 1252, or in a table form; an INI form said to be UTF-8 that is not, or holds a
// character code page 1252 lacks). Warnings: a key of one of the libraries' own sections that
// none of their windows looks up (a host's own sections are its business), a section that an
// import would leave out, and a reference language with no texts to compare.
//
// A file is in table form when it is an SQLite database, otherwise in INI form.
#pragma once

#include <string>
#include <vector>

#include "intl/tool/text_encoding.h"

namespace warden::lingo::tool {

struct CheckRequest {
    std::string file;                         // a path (resource_transfer.h, filePath)
    Encoding iniEncoding = Encoding::kCp850;  // the code page of an INI form's texts
    std::string referenceLanguage = "enu";    // used when referenceFile is empty
    // Another language resource file whose language is the reference: its [Intl] sLanguage when
    // it holds texts of it, else its one language, else "enu". Empty: the reference language's
    // texts in `file` itself, compared with each other language of the file.
    std::string referenceFile;
};

struct CheckFinding {
    bool error = false;
    std::string text;  // code page 1252
};

struct CheckReport {
    std::vector<CheckFinding> findings;
    std::string failure;  // why a file could not be read; empty: both could

    int errors() const;
    int warnings() const;
};

CheckReport checkLanguageFile(const CheckRequest& request);

}  // namespace warden::lingo::tool
