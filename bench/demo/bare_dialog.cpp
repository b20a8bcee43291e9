// The anchor of the demo's start-up benchmark: a bare Qt Widgets program that shows one dialog
// with a few prompts, entries and buttons, like the login window, and saves a picture of it as
// <WARDEN_SNAPSHOT_DIR>/BARE_DIALOG.png once it is shown and its event loop runs, as the
// library's Qt backend saves each of its windows when it first waits for its user (the sign
// the benchmark waits for). It ends when it is killed.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("User Login"));
    auto* layout = new QGridLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Login")), 0, 0);
    layout->addWidget(new QLineEdit, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Password")), 1, 0);
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(password, 1, 1);
    layout->addWidget(new QPushButton(QStringLiteral("OK")), 2, 0);
    layout->addWidget(new QPushButton(QStringLiteral("Cancel")), 2, 1);
    dialog.show();
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.grab().save(QDir(qEnvironmentVariable("WARDEN_SNAPSHOT_DIR"))
                               .filePath(QStringLiteral("BARE_DIALOG.png")));
    });
    return application.exec();
}
