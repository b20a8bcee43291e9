// warden-demo: a small order-entry application that puts Warden into itself as a customer's
// application does, through the two public headers and the installed libraries only.
//
//   warden-demo [--language English|German|French|Spanish] [--tour [FILE]] [DIRECTORY]
//
// DIRECTORY (default: the current one) holds the demo's Warden.Ini and table set (made by
// scripts/make-demo-tables), and the demo's own regional settings and remembered language
// (regional_settings.h): --language, or the Language menu, chooses a language for this start and
// the next ones. The demo logs in to the security area SALES; the first run walks
// through the first-user questions and the user form. --tour runs the shipped tour (or FILE)
// instead of waiting for a user: without a display on the offscreen platform, printing what a
// user would have seen; the exit status is 0 only when the tour ran through. The shipped tour
// is tour.script on a new table set and tour-again.script on one that has users.
#include <lingo.h>
#include <unistd.h>
#include <warden.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "audit_trail.h"
#include "main_window.h"
#include "regional_settings.h"
#include "tour.h"

namespace {

struct Arguments {
    std::string language;
    bool tour = false;
    std::string tourFile;
    std::string directory;
};

int usage(const char* problem) {
    std::fprintf(stderr,
                 "warden-demo: %s\n"
                 "usage: warden-demo [--language English|German|French|Spanish] [--tour [FILE]] "
                 "[DIRECTORY]\n",
                 problem);
    return 2;
}

// A shipped tour, beside the program: <bindir>/../share/warden-demo/<name>.
std::string shippedTour(const char* argv0, const char* name) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string program =
        length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string(argv0);
    return QDir(QString::fromStdString(program).section(u'/', 0, -2))
        .filePath(QStringLiteral(WARDEN_DEMO_SHARE) + QString::fromLatin1(name))
        .toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--language" && i + 1 < argc) {
            arguments.language = argv[++i];
        } else if (argument == "--tour") {
            arguments.tour = true;
            if (i + 1 < argc && argv[i + 1][0] != '-' &&
                std::string(argv[i + 1]).ends_with(".script")) {
                arguments.tourFile = argv[++i];
            }
        } else if (!argument.empty() && argument[0] == '-') {
            return usage(("unknown option " + argument).c_str());
        } else if (arguments.directory.empty()) {
            arguments.directory = argument;
        } else {
            return usage("one directory only");
        }
    }
    if (!arguments.directory.empty() && chdir(arguments.directory.c_str()) != 0) {
        std::fprintf(stderr, "warden-demo: cannot enter %s\n", arguments.directory.c_str());
        return 1;
    }

    // The demo's own regional settings, before the first call into the libraries.
    demo::RegionalSettings regional(QDir::currentPath());

    demo::Tour tour;
    std::unique_ptr<demo::TourSession> session;
    if (arguments.tour) {
        std::string error;
        // The shipped tour sets a new table set up; on one set up before, its second part
        // logs in at once.
        const bool again = demo::tableSetHasUsers(demo::tableSetLocation(QDir::currentPath()));
        const std::string file = !arguments.tourFile.empty() ? arguments.tourFile
                                 : again ? shippedTour(argv[0], "tour-again.script")
                                         : shippedTour(argv[0], "tour.script");
        if (!demo::readTour(file, tour, error)) {
            std::fprintf(stderr, "warden-demo: %s\n", error.c_str());
            return 1;
        }
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
        }
        session = std::make_unique<demo::TourSession>(tour);
    }

    QApplication application(argc, argv);
    // The language asked for, else the one chosen last time, else the language file of
    // Warden.Ini; the regional settings name the same language, for the button captions.
    QString languageFile = regional.rememberedLanguage();
    if (!arguments.language.empty()) {
        languageFile = QString::fromStdString(arguments.language) + QStringLiteral(".ini");
        regional.rememberLanguage(languageFile);
    }
    if (!languageFile.isEmpty()) {
        WD_SETLANGUAGE(languageFile.toLocal8Bit().constData());
    } else {
        languageFile =
            QFileInfo(demo::wardenSetting(QDir::currentPath(), QStringLiteral("LanguageFile")))
                .fileName();
    }
    if (const demo::LanguageChoice* language = demo::languageChoiceOfFile(languageFile)) {
        regional.setLanguage(QString::fromLatin1(language->code));
    }
    const std::int32_t app = WD_LOGINOPT("SALES", WD_LOGIN_THREE_ATTEMPTS);
    if (session) {
        session->say(QStringLiteral("> start warden-demo"));
        session->printShown(0);
    }
    if (app == 0) {
        if (session) {
            session->say(QStringLiteral("  the login failed; the demo ends"));
        }
        return 1;
    }
    demo::MainWindow window(app, demo::tableSetLocation(QDir::currentPath()), &regional);
    if (session) {
        window.resize(520, 200);
        demo::saveSnapshot(window);
        session->say(QStringLiteral("  [") + window.windowTitle() + QStringLiteral("] opens; ") +
                     window.statusText());
        const bool ranThrough = session->runActions(window);
        WD_LOGOUT(app);
        session->say(ranThrough ? QStringLiteral("The tour ran through.")
                                : QStringLiteral("The tour stopped."));
        return ranThrough ? 0 : 1;
    }
    demo::fitToScreen(window, window.sizeHint());
    window.show();
    const int status = application.exec();
    WD_LOGOUT(app);
    return status;
}
