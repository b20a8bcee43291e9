// The demo's own regional settings and its remembered language. Warden looks the button captions
// of its windows up in the language that the regional settings (WIN.INI, section "Intl", entry
// "sLanguage") name, its other texts in the language of the language file: for every caption to
// follow the language the user chooses, the demo keeps a WIN.INI of its own in its directory,
// made from the user's (every section and entry of it, his [Intl] entries too) with the chosen
// language's code, and points the libraries at it (WINDIR) before their first call. The
// language chosen is remembered in the demo's settings (warden-demo.ini in its directory) for the
// next start.
#pragma once

#include <QString>

namespace demo {

class RegionalSettings {
  public:
    // Takes the regional settings over for the process: makes `directory`/WIN.INI from the
    // user's WIN.INI (the system directory's: $WINDIR, else $XDG_CONFIG_HOME/warden, else
    // ~/.config/warden) and sets WINDIR to `directory`. Must run before the first call into the
    // libraries.
    explicit RegionalSettings(const QString& directory);

    // Names `code` ("deu") as the language of the regional settings.
    void setLanguage(const QString& code);

    // The language file the user chose last time ("German.ini"); empty when none.
    QString rememberedLanguage() const;
    void rememberLanguage(const QString& file);

    // The path of the demo's WIN.INI.
    QString winIni() const;

  private:
    QString directory_;
};

// The user's system directory, as the libraries find it while nothing changed WINDIR.
QString usersSystemDirectory();

}  // namespace demo
