#include "link/TClientSocket.h"
#include "platform/FormatSettings.h"
#include "shell/Main.h"
#include "widgets/Controls.h"
#include "widgets/TLMDFileOpenEdit.h"
#include "widgets/TLMDSpinEdit.h"
#include "widgets/TMonthCalendar.h"

#include "ServerProcess.h"
#include "support/RecordingPresenter.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The real window, connected to a real server process in a dry run, both with the same regional settings.
struct System {
    ServerProcess server;
    QTemporaryDir directory;
    RecordingPresenter presenter;
    std::unique_ptr<TShutdown> window;
    FormatSettings settings;

    explicit System(const QString& locale)
        : server({"--locale", locale})
        , settings(FormatSettings::fromLocale(QLocale(locale))) {}

    // A server and a shown window connected to it; no value when a step fails, with the step in `failure`.
    static std::unique_ptr<System> started(const QString& locale, QString& failure) {
        auto system = std::make_unique<System>(locale);
        if (!system->start(failure))
            return nullptr;
        return system;
    }

    void click(QAbstractButton* button) {
        window->Valasztas->setCurrentWidget(button->parentWidget());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Clicks the button and returns what the reply boxes showed, once a whole line has come.
    QString press(QAbstractButton* button) {
        presenter.boxes.clear();
        click(button);
        // Without a whole line in time, the caller's comparison shows what did come.
        static_cast<void>(QTest::qWaitFor([&] { return presenter.messages().join(QString()).endsWith("\r\n"); }, 5000));
        return presenter.messages().join(QString());
    }
    QString dateTime(const QDate& date, const QTime& time) const {
        return formatDate(date, settings) + ' ' + formatTime(time, settings);
    }

private:
    bool start(QString& failure) {
        if (!server.isListening()) {
            failure = "the server did not start: " + server.output();
            return false;
        }
        window = std::make_unique<TShutdown>(directory.path() + u'/', presenter);
        window->setFormatSettings(settings);
        window->Client->setPort(server.port());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            failure = "the window was not shown";
            return false;
        }
        // The start-up restore runs once, after the first paint; it must not undo what a test sets later.
        if (!QTest::qWaitFor([&] { return !window->OnStart->enabled(); })) {
            failure = "the start-up restore did not run";
            return false;
        }

        window->Valasztas->setCurrentWidget(window->Kapcs);
        window->IP_Edit->selectAll();
        QTest::keyClick(window->IP_Edit, Qt::Key_Delete);
        QTest::keyClicks(window->IP_Edit, "127.0.0.1");
        QTest::mouseClick(window->Connect, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return window->Client->state() == TClientSocket::State::Open; })) {
            failure = "the window did not connect to the server";
            return false;
        }
        return true;
    }
};

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QString failure;
        m_system = System::started("hu_HU", failure);
        QVERIFY2(m_system, qPrintable(failure));
    }
    void cleanupTestCase() { m_system.reset(); }

    void everyActionButtonIsAnswered_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("reply");
        const QList<std::pair<const char*, const char*>> rows = {
            {"PowerOff", "power off"},
            {"ShutDown", "shut down"},
            {"ReBoot", "restart"},
            {"LogOff", "log off"},
            {"Hibernate", "hibernate"},
            {"LockWS", "lock the session"},
            {"SSOn", "start the screen saver"},
            {"BitBtn1", "raise the alarm"},
            {"eject", "eject the disc"},
            {"close", "close the disc tray"},
            {"recbin", "empty the recycle bin"},
            {"clipb", "empty the clipboard"},
            {"mon0", "switch the monitor off"},
            {"mon1", "switch the monitor on"},
            {"BitBtn2", "delete the temporary files"},
            {"SDMenu", "show the shut-down menu"},
            {"SpeedButton1", "run the emergency action"},
        };
        for (const auto& [button, reply] : rows)
            QTest::newRow(button) << QString(button) << QString("dry run: would %1\r\n").arg(reply);
    }
    void everyActionButtonIsAnswered() {
        QFETCH(QString, button);
        QFETCH(QString, reply);
        auto* target = m_system->window->findChild<QAbstractButton*>(button);
        QVERIFY(target);
        // Nothing in the program enables the shut-down menu; the server knows its code all the same.
        target->setEnabled(true);
        QCOMPARE(m_system->press(target), reply);
    }

    void standbySendsNothing() {
        m_system->click(m_system->window->Suspend);
        // Had Suspend sent anything, its answer would come before this one.
        QCOMPARE(m_system->press(m_system->window->PowerOff), "dry run: would power off\r\n");
    }

    // One story against one server: its pending schedule carries from step to step.
    void theSchedulePagesAreAnswered() {
        System& system = *m_system;
        TShutdown& window = *system.window;
        QCOMPARE(system.press(window.Canc1), "Nothing to cancel.\r\n");

        window.Calendar->setSelectedDate(QDate(2001, 1, 1));
        window.Idopont->setTime(QTime(10, 0));
        QCOMPARE(system.press(window.Set1), QString("Error: %1 is in the past; nothing scheduled.\r\n")
                                                .arg(system.dateTime(QDate(2001, 1, 1), QTime(10, 0))));

        window.CD1->setValue(1);
        window.CD2->setValue(30);
        window.CD3->setValue(0);
        const QString countdown = system.press(window.Set2);
        QVERIFY2(
            QRegularExpression(R"(^Shut-down scheduled for \S.* \(in 1 h 30 min\)\.\r\n$)").match(countdown).hasMatch(),
            qPrintable(countdown));

        const QDate tomorrow = QDate::currentDate().addDays(1);
        window.Calendar->setSelectedDate(tomorrow);
        window.Idopont->setTime(QTime(12, 0));
        const QString at = system.press(window.Set1);
        const QString expected = "Replaced the pending schedule: shut-down scheduled for " +
                                 system.dateTime(tomorrow, QTime(12, 0)) + " (in ";
        QVERIFY2(at.startsWith(expected), qPrintable(at));

        const QString watched = system.directory.filePath("watch me.txt");
        QVERIFY(writeFileBytes(watched, QByteArray()));
        window.eleres->setText(watched);
        window.PingTime->setValue(7);
        QCOMPARE(system.press(window.Set3),
                 QString("Replaced the pending schedule: shut-down scheduled when \"%1\" no longer exists, checked "
                         "every 7 min.\r\n")
                     .arg(watched));

        window.eleres->setText(QString());
        QCOMPARE(system.press(window.Set3),
                 "Error: no file to watch was given; nothing scheduled, the pending shut-down stays.\r\n");
        QCOMPARE(system.press(window.Canc2), "Shut-down cancelled.\r\n");
        QCOMPARE(system.press(window.Canc3), "Nothing to cancel.\r\n");
    }

    // The window writes the date with its regional settings and the server reads it with the same code.
    void theServerReadsTheWindowsDates_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("blanks in the date") << "hu_HU";
        QTest::newRow("12-hour clock") << "en_US";
        QTest::newRow("day first") << "de_DE";
    }
    void theServerReadsTheWindowsDates() {
        QFETCH(QString, locale);
        QString failure;
        const std::unique_ptr<System> started = System::started(locale, failure);
        QVERIFY2(started, qPrintable(failure));
        System& system = *started;
        const QDate day = QDate::currentDate().addDays(2);
        system.window->Calendar->setSelectedDate(day);
        system.window->Idopont->setTime(QTime(18, 5, 9));
        const QString reply = system.press(system.window->Set1);
        QVERIFY2(reply.startsWith("Shut-down scheduled for " + system.dateTime(day, QTime(18, 5, 9)) + " (in "),
                 qPrintable(reply));
    }

    // The server stops or crashes while the window is connected, and comes back on its port: the window tells the
    // user, and connects to it again as at first. A connection that only looked alive would take presses and send
    // nothing, even after the server was back.
    void aServerThatGoesAwayIsReportedAndReachedAgain_data() {
        QTest::addColumn<bool>("crash");
        QTest::newRow("stopped") << false;
        QTest::newRow("crashed") << true;
    }
    void aServerThatGoesAwayIsReportedAndReachedAgain() {
        QFETCH(bool, crash);
        QString failure;
        const std::unique_ptr<System> started = System::started("hu_HU", failure);
        QVERIFY2(started, qPrintable(failure));
        System& system = *started;
        TShutdown& window = *system.window;
        const quint16 port = system.server.port();
        QCOMPARE(system.press(window.LockWS), "dry run: would lock the session\r\n");

        if (crash)
            system.server.kill();
        else
            system.server.stop();
        system.presenter.boxes.clear();
        system.click(window.LockWS);
        QVERIFY(system.presenter.waitForBoxes(1));
        // The server's end is seen as a close or, when the press met it first, as a reset.
        static const QRegularExpression lost(R"(^(The server closed the connection|Asynchronous socket error \d+)\.$)");
        QCOMPARE(system.presenter.errors().size(), 1);
        QVERIFY2(lost.match(system.presenter.errors().constFirst()).hasMatch(),
                 qPrintable(system.presenter.errors().constFirst()));
        QVERIFY(window.Connect->isEnabled());
        QVERIFY(!window.Disconnect->isEnabled());

        ServerProcess again({"--locale", "hu_HU", "--port", QString::number(port)});
        QVERIFY2(again.isListening(), qPrintable(again.output()));
        system.click(window.Connect);
        QTRY_COMPARE(window.Client->state(), TClientSocket::State::Open);
        QCOMPARE(system.press(window.LockWS), "dry run: would lock the session\r\n");
        QVERIFY(system.presenter.errors().isEmpty());
    }

private:
    std::unique_ptr<System> m_system;
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
