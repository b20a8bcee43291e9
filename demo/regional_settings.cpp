// The demo's regional settings and remembered language; see regional_settings.h.
#include "regional_settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QSettings>
#include <cstdlib>

namespace demo {
namespace {

// Gives the demo a WIN.INI of its own by copying the user's into the demo's directory and pointing
// WINDIR there, so that later language changes leave the user's file alone. The constructor has to
// find the user's directory before it changes WINDIR, and has to run before the libraries read
// their settings. Changing the language rewrites one entry of the copy, while the remembered
// language is kept in a separate settings file that the copying does not touch.
constexpr const char* kWinIni = "WIN.INI";
constexpr const char* kDemoSettings = "warden-demo.ini";
constexpr const char* kLanguageKey = "Demo/Language";

// `name` in `directory`: exactly, else the first entry of another letter case.
QString fileIn(const QString& directory, const QString& name) {
    const QDir dir(directory);
    if (dir.exists(name)) {
        return dir.filePath(name);
    }
    for (const QString& entry : dir.entryList(QDir::Files)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            return dir.filePath(entry);
        }
    }
    // Nothing matched: the path is returned with the name as given, so a writer can create the
    // file there.
    return dir.filePath(name);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as one without content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& content) {
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a reader does
    // not meet a half-written file.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
        file.commit();
    }
}

// The name of a section header line ("[Intl]"), or nothing.
QByteArray sectionOf(const QByteArray& line) {
    // Trimming also drops the "\r" of a CRLF file, so "[Intl]\r" gives "Intl".
    const QByteArray trimmed = line.trimmed();
    if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
        return trimmed.mid(1, trimmed.size() - 2).trimmed();
    }
    return {};
}

// `content` with `entry` of `section` set to `value`, as the libraries read an INI file: the
// first section and the first entry of those names (any letter case) count; every other line
// stays as it was.
QByteArray withEntry(const QByteArray& content, const QByteArray& section, const QByteArray& entry,
                     const QByteArray& value) {
    QList<QByteArray> lines = content.split('\n');
    // A final newline leaves an empty last piece after the split; it is dropped because the return
    // adds a newline, and each rewrite would otherwise add a blank line.
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    const QByteArray line = entry + '=' + value;
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (sectionOf(lines[i]).compare(section, Qt::CaseInsensitive) == 0) {
            header = i;
            break;
        }
    }
    if (header < 0) {
        lines << '[' + section + ']' << line;
    } else {
        qsizetype at = header + 1;
        bool replaced = false;
        // Stops at the next section header, so an entry of the same name in a later section is not
        // touched.
        for (; at < lines.size() && sectionOf(lines[at]).isEmpty(); ++at) {
            const qsizetype equals = lines[at].indexOf('=');
            if (equals > 0 &&
                lines[at].left(equals).trimmed().compare(entry, Qt::CaseInsensitive) == 0) {
                // Keeps the line ending: "sLanguage=enu\r" set to "deu" becomes "sLanguage=deu\r".
                lines[at] = line + (lines[at].endsWith('\r') ? "\r" : "");
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            // Placed right below the header, which keeps it inside the section whatever follows.
            lines.insert(header + 1, line);
        }
    }
    return lines.join('\n') + '\n';
}

}  // namespace

QString usersSystemDirectory() {
    // A variable that is set but empty counts as not set, here and for XDG_CONFIG_HOME.
    if (const char* windir = std::getenv("WINDIR"); windir != nullptr && *windir != '\0') {
        return QString::fromLocal8Bit(windir);
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
        return QDir(QString::fromLocal8Bit(config)).filePath(QStringLiteral("warden"));
    }
    return QDir(QDir::homePath()).filePath(QStringLiteral(".config/warden"));
}

RegionalSettings::RegionalSettings(const QString& directory)
    : directory_(QDir(directory).absolutePath()) {
    const QString users = fileIn(usersSystemDirectory(), QString::fromLatin1(kWinIni));
    const QString own = winIni();
    // When WINDIR already names the demo's directory, both paths are the same file and there is
    // nothing to copy. Otherwise the copy is made anew at each start, so a language set in it
    // earlier has to be set again.
    if (QFileInfo(users).absoluteFilePath() != QFileInfo(own).absoluteFilePath()) {
        writeAll(own, readAll(users));
    }
    qputenv("WINDIR", QFile::encodeName(directory_));
}

QString RegionalSettings::winIni() const {
    return fileIn(directory_, QString::fromLatin1(kWinIni));
}

void RegionalSettings::setLanguage(const QString& code) {
    const QString own = winIni();
    // Reads the current copy and changes one entry, so the other settings taken from the user's
    // file survive.
    writeAll(own, withEntry(readAll(own), "Intl", "sLanguage", code.toLatin1()));
}

QString RegionalSettings::rememberedLanguage() const {
    const QSettings settings(QDir(directory_).filePath(QString::fromLatin1(kDemoSettings)),
                             QSettings::IniFormat);
    // Empty when nothing was remembered, which main() takes as a sign to use the language file of
    // Warden.Ini.
    return settings.value(QString::fromLatin1(kLanguageKey)).toString();
}

void RegionalSettings::rememberLanguage(const QString& file) {
    QSettings settings(QDir(directory_).filePath(QString::fromLatin1(kDemoSettings)),
                       QSettings::IniFormat);
    // Written to disk at the latest when `settings` is destroyed at the end of the method.
    settings.setValue(QString::fromLatin1(kLanguageKey), file);
}

}  // namespace demo
