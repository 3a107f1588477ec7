#include "platform/Errors.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
