/*
 * Qt Test suite that drives the real TShutdown window against a LoopbackPeer on a local port, and
 * records every message box through the window's RecordingPresenter. Each test builds its own
 * Window on a fresh temporary directory and, where it needs a server, connects with connectTo
 * before pressing anything. It then compares the bytes the peer received, or the boxes the
 * presenter recorded, with exact expected values. The reply tests hold boxes open so that each box
 * runs its own loop. Work inside those loops is driven by zero-delay timers owned by the
 * presenter, and by polling QTimers that check ReplyQueue::maxOpenBoxes and
 * TClientSocket::receiveLimit.
 */
#include "link/TClientSocket.h"
#include "platform/AnsiCodec.h"
#include "shell/Main.h"
#include "shell/ReplyQueue.h"
#include "widgets/Controls.h"
#include "widgets/TLMDFileOpenEdit.h"
#include "widgets/TLMDSpinEdit.h"
#include "widgets/TMonthCalendar.h"

#include "support/LoopbackPeer.h"
#include "support/PinnedSettings.h"
#include "support/StartedWindow.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>

namespace {

// A base of its own because base classes are built in declaration order: the QTemporaryDir must
// exist before StartedWindow's constructor reads directory.path(), and listing it first in
// Window's bases guarantees that.
struct TemporaryDirectory {
    QTemporaryDir directory;
};

// The real window on a temporary directory, started, aimed at a loopback port.
struct Window : TemporaryDirectory, StartedWindow {
    // Only the port is set here; the address is typed later by connectTo or by the test, so a
    // refused or unknown host can be tried on the same window.
    explicit Window(quint16 port)
        : StartedWindow(directory.path()) {
        form->Client->setPort(port);
    }

    [[nodiscard]] bool typeAddress(const QString& address) const { return typeInto(form->IP_Edit, address); }
    // Succeeds only when the peer has accepted and the client has also reached Open within five
    // seconds; the peer can accept before the client's state changes, so both waits are needed
    // before any press may send.
    [[nodiscard]] bool connectTo(LoopbackPeer& peer) {
        if (!typeAddress(QStringLiteral("127.0.0.1")))
            return false;
        press(form->Connect);
        return peer.waitForConnection() &&
               QTest::qWaitFor([this] { return form->Client->state() == TClientSocket::State::Open; }, 5000);
    }
    // The idle and connected states each have exactly one of the two buttons enabled; the start-up
    // state, with both enabled, matches neither helper.
    bool buttonsIdle() const { return form->Connect->isEnabled() && !form->Disconnect->isEnabled(); }
    bool buttonsConnected() const { return !form->Connect->isEnabled() && form->Disconnect->isEnabled(); }
};

} // namespace

class TestMain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The OnStart timer must fire once, and only after some paint event has reached the
    // application; the tick handler snapshots the paint flag at the moment it runs.
    void startUpTimerRunsOnceAfterTheFirstPaint() {
        RecordingPresenter presenter;
        QTemporaryDir directory;
        TShutdown form(directory.path() + u'/', presenter);
        QVERIFY(form.OnStart->enabled());

        bool paintedBeforeTick = false;
        int ticks = 0;
        struct PaintWatch : QObject {
            bool painted = false;
            bool eventFilter(QObject*, QEvent* event) override {
                // Sticky: once any paint is seen the flag stays true, and returning false lets
                // every event carry on to its target.
                painted = painted || event->type() == QEvent::Paint;
                return false;
            }
        } watch;
        qApp->installEventFilter(&watch);
        connect(form.OnStart, &TTimer::OnTimer, &form, [&] {
            ++ticks;
            paintedBeforeTick = watch.painted;
        });
        form.show();
        // The timer disables itself on its first tick, so waiting for that is how the test knows
        // the tick happened.
        QTRY_VERIFY(!form.OnStart->enabled());
        qApp->removeEventFilter(&watch);
        QVERIFY(paintedBeforeTick);
        QTest::qWait(20); // a disabled timer must stay quiet
        QCOMPARE(ticks, 1);
    }

    // At start both connection buttons are enabled, which is why buttonsIdle is not used here,
    // while the shut-down menu stays disabled.
    void theWindowOpensOnTheConnectionPage() {
        Window window(LoopbackPeer::closedPort());
        QVERIFY(window.started);
        QCOMPARE(window->Valasztas->currentWidget(), window->Kapcs);
        QVERIFY(window->Connect->isEnabled());
        QVERIFY(window->Disconnect->isEnabled());
        QVERIFY(!window->SDMenu->isEnabled());
        QCOMPARE(window->IP_Edit->text(), "127.0.0.1");
        QCOMPARE(window->objectName(), "Shutdown");
        QCOMPARE(window->metaObject()->className(), "TShutdown");
    }

    // Commands -------------------------------------------------------------------------------------------

    void actionButtonsSendTheirCodes_data() {
        // Each row pairs a button's object name with the exact bytes it must send; an empty token
        // means the button sends nothing at all.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("token");
        const QList<std::pair<const char*, const char*>> rows = {
            {"PowerOff", "0 "},
            {"ShutDown", "1 "},
            {"ReBoot", "2 "},
            {"LogOff", "3 "},
            {"Hibernate", "5 "},
            {"LockWS", "6 "},
            {"SSOn", "7 "},
            {"BitBtn1", "8 "},
            {"eject", "9 "},
            {"close", "10 "},
            {"recbin", "11 "},
            {"clipb", "12 "},
            {"mon0", "13 "},
            {"mon1", "14 "},
            {"BitBtn2", "15 "},
            {"SpeedButton1", "17 "},
            // Standby has no command and the disabled shut-down menu cannot be pressed.
            {"Suspend", ""},
            {"SDMenu", ""},
        };
        // The row name is the button's object name, so a failure names the button that went wrong.
        for (const auto& [button, token] : rows)
            QTest::newRow(button) << QString::fromLatin1(button) << QByteArray(token);
    }
    void actionButtonsSendTheirCodes() {
        QFETCH(QString, button);
        QFETCH(QByteArray, token);
        LoopbackPeer peer;
        Window window(peer.port());
        QVERIFY(window.started);
        QVERIFY(window.connectTo(peer));
        window.press(window->findChild<QAbstractButton*>(button));
        // A cancel afterwards marks the end: whatever the button sent stands before it.
        window.press(window->Canc1);
        // Seven is the length of "CANCEL "; for "close" the wait is 3 + 7 = 10 bytes, and for
        // Suspend it is only the 7 of the cancel.
        QVERIFY(peer.waitForBytes(token.size() + 7));
        QCOMPARE(peer.received(), token + "CANCEL ");
        QVERIFY(window.presenter.boxes.isEmpty());
    }

    void scheduleButtonsSendTheirBlocks() {
        LoopbackPeer peer;
        Window window(peer.port());
        QVERIFY(window.started);
        // Pinning the date format, time format, separator and both day-half designators makes the
        // block text exact: 18:05 with "AP h:mm:ss" becomes "du. 6:05:00".
        window->setFormatSettings(pinnedSettings(QStringLiteral("yyyy. MM. dd."), QStringLiteral("AP h:mm:ss"), u'.',
                                                 QStringLiteral("de."), QStringLiteral("du.")));
        QVERIFY(window.connectTo(peer));

        window->Calendar->setSelectedDate(QDate(2026, 12, 24));
        window->Idopont->setTime(QTime(18, 5, 0));
        window.press(window->Set1);

        // On the countdown page the three fields are sent in order, separated by spaces, between
        // START_2 and STOP_2.
        window->Valasztas->setCurrentWidget(window->CountDown);
        QVERIFY(typeInto(window->CD1, QStringLiteral("5")));
        QVERIFY(typeInto(window->CD2, QStringLiteral("30")));
        QVERIFY(typeInto(window->CD3, QStringLiteral("7")));
        window.press(window->Set2);

        window->Valasztas->setCurrentWidget(window->IPing);
        QVERIFY(typeInto(window->eleres->lineEdit(), QStringLiteral("C:\\Program Files\\watch me.txt")));
        QVERIFY(typeInto(window->PingTime, QStringLiteral("25")));
        window.press(window->Set3);
        // A second Set3 with an empty path still sends its block; the empty field leaves two
        // spaces before the ping time.
        QVERIFY(typeInto(window->eleres->lineEdit(), QString()));
        window.press(window->Set3);

        for (TBitBtn* cancel : {window->Canc1, window->Canc2, window->Canc3})
            window.press(cancel);

        // In the expected stream each space inside the date arrives as \RS/, while the path keeps
        // its spaces unchanged; the three cancels come last, in the order they were pressed.
        const QByteArray expected = "START_1 2026.\\RS/12.\\RS/24. du. 6:05:00 STOP_1 "
                                    "START_2 5 30 7 STOP_2 "
                                    "START_3 C:\\Program Files\\watch me.txt 25 STOP_3 "
                                    "START_3  25 STOP_3 "
                                    "CANCEL CANCEL CANCEL ";
        QVERIFY(peer.waitForBytes(expected.size()));
        QCOMPARE(peer.received(), expected);
    }

    // The connection -------------------------------------------------------------------------------------

    void aRefusedConnectionIsReportedOnce() {
        // The buttons switch at the press, before the refusal comes back; after the single error
        // box they return to idle.
        Window window(LoopbackPeer::closedPort());
        QVERIFY(window.started);
        window.press(window->Connect);
        QVERIFY(window.buttonsConnected()); // switched as soon as the attempt starts
        QVERIFY(window.presenter.waitForBoxes(1));
        QCOMPARE(window.presenter.errors(),
                 QStringList{QStringLiteral("Asynchronous socket error %1.").arg(ECONNREFUSED)});
        QVERIFY(window.presenter.messages().isEmpty());
        QVERIFY(window.buttonsIdle());
    }

    void anUnknownHostIsReportedWithTheLookupError() {
        Window window(LoopbackPeer::closedPort());
        QVERIFY(window.started);
        QVERIFY(window.typeAddress(QStringLiteral("no-such-host.invalid")));
        window.press(window->Connect);
        QVERIFY(window.presenter.waitForBoxes(1));
        // The text carries the resolver's own message and its numeric EAI_NONAME code, with 'ASync
        // Lookup' as the API name.
        const QString expected = QStringLiteral("Windows socket error: %1 (%2), on API 'ASync Lookup'")
                                     .arg(QString::fromLocal8Bit(gai_strerror(EAI_NONAME)))
                                     .arg(EAI_NONAME);
        QCOMPARE(window.presenter.errors(), QStringList{expected});
        QVERIFY(window.buttonsIdle());
    }

    // No wait is needed here: the single plain message box is already recorded when the press
    // returns, and no error box goes with it.
    void anEmptyAddressShowsOneMessage() {
        Window window(LoopbackPeer::closedPort());
        QVERIFY(window.started);
        QVERIFY(window.typeAddress(QString()));
        window.press(window->Connect);
        QCOMPARE(window.presenter.messages(), QStringList{QStringLiteral("A kapcsolódás sikertelen")});
        QVERIFY(window.presenter.errors().isEmpty());
        QVERIFY(window.buttonsIdle());
    }

    // At start both buttons are enabled, and a disconnect with no connection only sets them to
    // idle without showing a box.
    void disconnectAtStartOnlySwitchesTheButtons() {
        Window window(LoopbackPeer::closedPort());
        QVERIFY(window.started);
        window.press(window->Disconnect);
        QVERIFY(window.buttonsIdle());
        QVERIFY(window.presenter.boxes.isEmpty());
    }

    // Commands pressed while idle, and commands called directly while the attempt is still
    // pending, are dropped rather than queued: only "3 ", pressed once the state is Open, reaches
    // the peer.
    void commandsSendNothingUnlessConnected() {
        LoopbackPeer peer;
        Window window(peer.port());
        QVERIFY(window.started);
        window.press(window->PowerOff); // idle
        // The Connect button is found by its name under the Kapcs page instead of through the
        // form's member.
        window.press(window->Kapcs->findChild<TBitBtn*>(QStringLiteral("Connect")));
        window->PowerOffClick(); // pending: the attempt has only just started
        window->Set2Click();
        QVERIFY(window.buttonsConnected());
        QVERIFY(peer.waitForConnection());
        QTRY_COMPARE(window->Client->state(), TClientSocket::State::Open);
        window.press(window->LogOff);
        QVERIFY(peer.waitForBytes(2));
        QCOMPARE(peer.received(), QByteArray("3 "));
        QVERIFY(window.presenter.boxes.isEmpty());
    }

    // However the server goes, the window says so and is ready to connect again: a connection that only
    // looked alive would take presses and send nothing.
    void aLostConnectionIsReportedAndCanBeMadeAgain_data() {
        // The two rows differ only in how the peer ends the connection and in the error text
        // expected for it.
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("error");
        QTest::newRow("orderly close") << false << QStringLiteral("The server closed the connection.");
        QTest::newRow("reset") << true << QStringLiteral("Asynchronous socket error %1.").arg(ECONNRESET);
    }
    // After the loss the client must be back to Idle with idle buttons, a press must add no second
    // box, and an immediate reconnect must carry presses again.
    void aLostConnectionIsReportedAndCanBeMadeAgain() {
        QFETCH(bool, reset);
        QFETCH(QString, error);
        LoopbackPeer peer;
        Window window(peer.port());
        QVERIFY(window.started);
        QVERIFY(window.connectTo(peer));
        if (reset)
            peer.reset();
        else
            peer.closeOrderly();
        QVERIFY(window.presenter.waitForBoxes(1));
        QCOMPARE(window.presenter.errors(), QStringList{error});
        QVERIFY(window.buttonsIdle());
        QCOMPARE(window->Client->state(), TClientSocket::State::Idle);
        // Not connected: a press does nothing, as before the first connect.
        window.press(window->LockWS);
        QCOMPARE(window.presenter.boxes.size(), 1);
        // Connecting again works at once, and so do presses.
        QVERIFY(window.connectTo(peer));
        window.press(window->LockWS);
        QVERIFY(peer.waitForBytes(2));
        QCOMPARE(peer.received(), QByteArray("6 "));
        QCOMPARE(window.presenter.boxes.size(), 1);
    }

    // Data that the peer sends before an orderly close is shown first, as a plain box, and only
    // then the close error.
    void repliesSentJustBeforeAnOrderlyCloseAreShownFirst() {
        LoopbackPeer peer;
        Window window(peer.port());
        QVERIFY(window.started);
        QVERIFY(window.connectTo(peer));
        peer.send("Good night.");
        peer.closeOrderly();
        QVERIFY(window.presenter.waitForBoxes(2));
        QCOMPARE(window.presenter.boxes[0].text, "Good night.");
        QVERIFY(!window.presenter.boxes[0].error);
        QCOMPARE(window.presenter.errors(), QStringList{"The server closed the connection."});
        QVERIFY(window.buttonsIdle());
    }

    void aResetIsReportedAndResetsTheButtons() {
        LoopbackPeer peer;
        Window window(peer.port());
        QVERIFY(window.started);
        QVERIFY(window.connectTo(peer));
        peer.reset();
        QVERIFY(window.presenter.waitForBoxes(1));
        QCOMPARE(window.presenter.errors(),
                 QStringList{QStringLiteral("Asynchronous socket error %1.").arg(ECONNRESET)});
        QVERIFY(window.buttonsIdle());
    }

    // Sends one block into a connection the peer has already reset, and expects a single send
    // error box that names either ECONNRESET or EPIPE.
    void aFailedSendStopsTheBlockAndIsReported() {
        LoopbackPeer peer;
        Window window(peer.port());
        QVERIFY(window.started);
        QVERIFY(window.connectTo(peer));
        peer.reset();
        // Wait for the reset without running the event loop, so that the send is the first to meet it.
        pollfd watched{static_cast<int>(window->Client->handle()), POLLIN, 0};
        // Polling the raw handle waits until the reset is readable without running the Qt event
        // loop, so the client has not yet noticed it when Set2 sends.
        QCOMPARE(::poll(&watched, 1, 5000), 1);
        window->Valasztas->setCurrentWidget(window->CountDown);
        window->Set2->click();
        QCOMPARE(window.presenter.errors().size(), 1);
        static const QRegularExpression sendFailure(
            QStringLiteral("^Windows socket error: .+ \\((%1|%2)\\), on API 'send'$").arg(ECONNRESET).arg(EPIPE));
        QVERIFY2(sendFailure.match(window.presenter.errors().constFirst()).hasMatch(),
                 qPrintable(window.presenter.errors().constFirst()));
        QVERIFY(window.buttonsIdle());
        QTest::qWait(20); // nothing else may follow: the block stopped, the connection is closed
        QCOMPARE(window.presenter.boxes.size(), 1);
    }

    // Destroying the form while connected must close the connection without sending any bytes and
    // without showing a box.
    void closingTheWindowWhileConnectedSendsNothing() {
        LoopbackPeer peer;
        auto window = std::make_unique<Window>(peer.port());
        QVERIFY(window->started);
        QVERIFY(window->connectTo(peer));
        window->form.reset();
        QVERIFY(peer.waitForDisconnect());
        QVERIFY(peer.received().isEmpty());
        QVERIFY(window->presenter.boxes.isEmpty());
    }

    // Replies ---------------------------------------------------------------------------------------------

    void repliesAreShownAsTheyArrive() {
        // Each delivery becomes a box of its own even when it splits one sentence, and data that
        // arrives together becomes one box.
        LoopbackPeer peer;
        Window window(peer.port());
        QVERIFY(window.started);
        QVERIFY(window.connectTo(peer));
        // One piece in two deliveries gives two boxes...
        peer.send("Shut-down ");
        QVERIFY(window.presenter.waitForBoxes(1));
        peer.send("scheduled.");
        QVERIFY(window.presenter.waitForBoxes(2));
        // ...and two replies that arrive together give one; the text is shown exactly, never as markup.
        peer.send(QByteArray("<b>one</b>\0", 11));
        peer.send(" \x01two\xF5\r\n");
        QVERIFY(window.presenter.waitForBoxes(3));
        // The NUL and control bytes survive decoding and byte 0xF5 arrives as U+0151; the 19 is
        // the count of UTF-16 units: 11 up to the NUL, 5 for " \x01two", then U+0151, CR and LF.
        QCOMPARE(window.presenter.messages(),
                 (QStringList{"Shut-down ", "scheduled.", QString::fromUtf16(u"<b>one</b>\0 \x01two\u0151\r\n", 19)}));
    }

    // In holding mode each box stays open; the first box's shown handler schedules the second
    // reply, which therefore arrives inside the first box's loop.
    void aSecondReplyOpensOnTopOfTheFirst() {
        LoopbackPeer peer;
        Window window(peer.port());
        QVERIFY(window.started);
        QVERIFY(window.connectTo(peer));
        window.presenter.setHolding(true);
        int openWhenSecondShown = 0;
        connect(&window.presenter, &RecordingPresenter::shown, this, [&] {
            if (window.presenter.boxes.size() == 1)
                QTimer::singleShot(0, &window.presenter, [&] { peer.send("second"); });
            else {
                openWhenSecondShown = window.presenter.openBoxes();
                QTimer::singleShot(0, &window.presenter, [&] { window.presenter.closeAll(); });
            }
        });
        peer.send("first");
        QVERIFY(window.presenter.waitForBoxes(2));
        QTRY_COMPARE(window.presenter.openBoxes(), 0);
        QCOMPARE(openWhenSecondShown, 1); // counted before the second box's own loop starts
        QCOMPARE(window.presenter.mostOpenAtOnce(), 2);
        QCOMPARE(window.presenter.messages(), (QStringList{"first", "second"}));
    }

    // Replies are sent one per shown box until the bound is reached, then three more arrive
    // together and must wait; the hard-coded R19 is the bound plus those three extras.
    void repliesHeldBackOutliveABrokenConnection() {
        LoopbackPeer peer;
        Window window(peer.port());
        QVERIFY(window.started);
        QVERIFY(window.connectTo(peer));
        // One reply per box until the bound is reached, then three more that must wait; then the server
        // resets the connection. Driven from the boxes' own loops, as a person's screen would be.
        window.presenter.setHolding(true);
        // The timers belong to the presenter: one still pending when the test ends goes with the window
        // instead of running in the next test, on this test's stack.
        int sent = 0;
        const auto sendNext = [&] { peer.send("R" + QByteArray::number(++sent) + ';'); };
        connect(&window.presenter, &RecordingPresenter::shown, this, [&] {
            // Once the reset's error box is shown, closing every box lets the nested loops unwind
            // so that the held replies can be shown.
            if (!window.presenter.errors().isEmpty())
                QTimer::singleShot(0, &window.presenter, [&] { window.presenter.closeAll(); });
            else if (sent < ReplyQueue::maxOpenBoxes)
                QTimer::singleShot(0, &window.presenter, sendNext);
            else if (sent == ReplyQueue::maxOpenBoxes)
                QTimer::singleShot(0, &window.presenter, [&] {
                    for (int extra = 0; extra < 3; ++extra)
                        sendNext();
                });
        });
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            // Twelve bytes is "R17;R18;R19;": the reset is sent only once all three extras sit
            // unread in the client, so they must outlive the broken connection.
            if (window->Client->bytesWaiting() == QByteArray("R17;R18;R19;").size()) {
                watch.stop();
                peer.reset();
            }
        });
        watch.start(5);
        sendNext();
        QVERIFY(QTest::qWaitFor([&] { return !window.presenter.errors().isEmpty(); }, 20000));
        QTRY_COMPARE(window.presenter.openBoxes(), 0);
        // Joining every box's text must give R1; through R19; in order, with none lost or
        // repeated, however the last replies were grouped into boxes.
        QString expected;
        for (int reply = 1; reply <= 19; ++reply)
            expected += QStringLiteral("R%1;").arg(reply);
        QCOMPARE(window.presenter.messages().join(QString()), expected);
        QVERIFY(window.buttonsIdle());
    }

    // Floods the client with at least 4 MiB; the first box is held open, and once it is shown
    // every later box takes its offered Disconnect, which must stop reading and close the
    // connection without an error.
    void aFloodingServerCanBeLeftFromAnyBoxThatOpensOverAnother() {
        LoopbackPeer peer;
        Window window(peer.port());
        QVERIFY(window.started);
        QVERIFY(window.connectTo(peer));
        QByteArray flood;
        for (int index = 0; flood.size() < 4 * 1024 * 1024; ++index)
            flood.append("reply ").append(QByteArray::number(index)).append("\r\n");
        // The first box is held open, as a reader would; the next one opens over it and is left.
        window.presenter.setHolding(true);
        connect(&window.presenter, &RecordingPresenter::shown, this, [&] {
            if (window.presenter.boxes.size() == 1)
                window.presenter.setLeaveWhenOffered(true);
        });
        peer.send(flood);
        QVERIFY(QTest::qWaitFor([&] { return window.buttonsIdle(); }, 20000));
        QTRY_COMPARE(window.presenter.openBoxes(), 0);
        QVERIFY(peer.waitForDisconnect());
        // Only the first box offered nothing: the caption is the window's own Disconnect button's.
        QVERIFY(window.presenter.boxes.size() >= 2);
        // The first box, opened over nothing, offers no Disconnect; the second, opened over it,
        // offers the window's own Disconnect caption.
        QCOMPARE(window.presenter.boxes[0].disconnectOffered, QString());
        QCOMPARE(window.presenter.boxes[1].disconnectOffered, window->Disconnect->text());
        const qsizetype shown = window.presenter.messages().join(QString()).size();
        QTest::qWait(50); // nothing more is shown once the user has left
        QCOMPARE(window.presenter.messages().join(QString()).size(), shown);
        // The flood is ASCII, so comparing the number of characters shown with the number of bytes
        // sent is fair: less was shown than was sent.
        QVERIFY2(shown < flood.size(), qPrintable(QString::number(shown)));
        QVERIFY(window.presenter.errors().isEmpty());
    }

    // Every box is held open while a 4 MiB flood of markup, NUL and BEL lines arrives; the 8 is
    // the length of "</p>", NUL, BEL, CR and LF.
    void aFloodKeepsABoundedNumberOfBoxesAndLosesNothing() {
        LoopbackPeer peer;
        Window window(peer.port());
        QVERIFY(window.started);
        QVERIFY(window.connectTo(peer));
        QByteArray flood;
        for (int index = 0; flood.size() < 4 * 1024 * 1024; ++index)
            flood.append("<p>reply ").append(QByteArray::number(index)).append("</p>\0\x07\r\n", 8);

        // Hold every box open, as a user who is away would. A box that opens while the bound is already
        // reached is a fault; it closes everything at once so that the test ends instead of hanging.
        window.presenter.setHolding(true);
        bool openedPastTheBound = false;
        connect(&window.presenter, &RecordingPresenter::shown, this, [&] {
            // Reaching the bound from a shown box means a box opened while the bound was already
            // full; closing all at once ends the test instead of letting it hang.
            if (window.presenter.openBoxes() >= ReplyQueue::maxOpenBoxes) {
                openedPastTheBound = true;
                window.presenter.closeAll();
            }
        });
        // Once the bound is reached the connection goes on reading until its buffer is full; then the read
        // event it queued is delivered, which must open no further box, and the boxes are closed. This
        // runs from a timer because the test's own wait is blocked under the open boxes' loops.
        bool stalledAtTheBound = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            // Waits until the bound is reached and the client's buffer holds at least receiveLimit
            // bytes, which is the point where reading has stalled.
            if (window.presenter.openBoxes() < ReplyQueue::maxOpenBoxes ||
                window->Client->bytesWaiting() < TClientSocket::receiveLimit)
                return;
            watch.stop();
            // Delivers the queued read event now, while every box is still open, so that any box
            // it wrongly opens sets the fault flag before the next line reads it.
            QCoreApplication::sendPostedEvents();
            stalledAtTheBound = !openedPastTheBound;
            window.presenter.closeAll();
        });
        watch.start(10);
        peer.send(flood);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Sums text lengths over all recorded boxes; with ASCII bytes each byte decodes to
                // one character, so reaching the flood's size means everything was shown.
                qsizetype shown = 0;
                for (const auto& box : std::as_const(window.presenter.boxes))
                    shown += box.text.size();
                return shown >= flood.size();
            },
            60000));
        QVERIFY(!openedPastTheBound);
        QVERIFY(stalledAtTheBound);
        QCOMPARE(window.presenter.mostOpenAtOnce(), ReplyQueue::maxOpenBoxes);
        // The joined text must equal the whole flood decoded by the system codec, so nothing was
        // dropped, reordered or altered while reading stalled at the bound.
        QCOMPARE(window.presenter.messages().join(QString()), AnsiCodec::system().decode(flood));
        QVERIFY(window.presenter.errors().isEmpty());
    }
};

// QTEST_MAIN provides main, creates the application and runs every private slot; the moc include
// is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMain)
#include "tst_main.moc"
