#include "platform/Errors.h"
#include "shell/Main.h"
#include "shell/Startup.h"

#include "support/RecordingPresenter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The program reads no arguments, and Qt must not read them for it: "-platform" would end the start,
    // "-reverse" mirror the window and "-style" move its controls.
    void qtReadsNoArgumentsEither() {
        QTemporaryDir directory;
        const QString program = directory.filePath(QStringLiteral("tarnveil-client"));
        QVERIFY(QFile::copy(QStringLiteral(TARNVEIL_CLIENT_BINARY), program));
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        client.setProcessEnvironment(environment);
        client.start(program,
                     {QStringLiteral("-platform"), QStringLiteral("no-such-platform"), QStringLiteral("-reverse")});
        QVERIFY(client.waitForStarted());
        // Started on the offscreen platform, it runs until it is closed; with the argument read it would end.
        QVERIFY2(!client.waitForFinished(3000), client.readAllStandardError().constData());
        QTRY_VERIFY(QFile::exists(directory.filePath(QStringLiteral("TarnveilC.ini"))));
        client.kill();
        client.waitForFinished();
    }

    void aWindowThatCannotBeBuiltEndsTheProgram() {
        QStringList shown;
        bool loopEntered = false;
        QTimer::singleShot(0, [&] {
            loopEntered = true;
            QApplication::exit(0);
        });
        const int status = runMainWindow(
            []() -> std::unique_ptr<QWidget> {
                throw EIniFileException(QStringLiteral("Unable to write to /x/Magyar.sml"));
            },
            [&](const QString& message) { shown.append(message); });
        QCOMPARE(status, 1);
        QCOMPARE(shown, QStringList{"Unable to write to /x/Magyar.sml"});
        QVERIFY(!loopEntered);
        QTest::qWait(0);
    }

    void aHungarianFileThatCannotBeWrittenStopsTheStart() {
        // The window is translated while it is built; here "Magyar.sml" is a directory, so the texts it
        // lacks cannot be written into it.
        QTemporaryDir directory;
        QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("Magyar.sml")));
        RecordingPresenter presenter;
        QStringList shown;
        const int status = runMainWindow(
            [&]() -> std::unique_ptr<QWidget> {
                return std::make_unique<TShutdown>(directory.path() + u'/', presenter);
            },
            [&](const QString& message) { shown.append(message); });
        QCOMPARE(status, 1);
        QCOMPARE(shown, QStringList{QStringLiteral("Unable to write to %1/Magyar.sml").arg(directory.path())});
        QVERIFY(presenter.boxes.isEmpty());
    }

    void aBuiltWindowIsShownAndRunsTheLoop() {
        QWidget* built = nullptr;
        QTimer::singleShot(0, [&] {
            QVERIFY(built && built->isVisible());
            QApplication::exit(7);
        });
        const int status = runMainWindow(
            [&] {
                auto window = std::make_unique<QWidget>();
                built = window.get();
                return window;
            },
            [](const QString&) { QFAIL("no error expected"); });
        QCOMPARE(status, 7);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
