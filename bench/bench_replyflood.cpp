#include "link/TClientSocket.h"
#include "platform/AnsiCodec.h"
#include "shell/Main.h"
#include "widgets/Controls.h"

#include "support/LoopbackPeer.h"
#include "support/StartedWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

// The time the started window takes to show 1 MiB that a loopback peer sends as replies. The presenter
// closes every box at once, so the figure is the window's own reading, decoding and box handling; each
// box shows what one read brought, so the number of boxes depends on how the bytes arrive.
namespace {

constexpr qsizetype floodBytes = 1024 * 1024;

// The process's peak resident memory so far.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// ASCII reply lines, so the shown text has exactly one character per byte.
QByteArray floodPayload() {
    QByteArray payload;
    payload.reserve(floodBytes);
    for (int index = 0; payload.size() < floodBytes; ++index)
        payload += "reply " + QByteArray::number(index).rightJustified(7, '0') + " from the server\r\n";
    payload.truncate(floodBytes);
    return payload;
}

// Connects the started window to the peer as a user does, with its Connect button; true once it is open.
bool connectToPeer(StartedWindow& window, LoopbackPeer& peer) {
    window->Client->setPort(peer.port());
    window.press(window->Connect);
    if (!peer.waitForConnection())
        return false;
    return QTest::qWaitFor([&] { return window->Client->state() == TClientSocket::State::Open; });
}

} // namespace

class BenchReplyFlood : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showFlood_data() {
        QTest::addColumn<int>("sends");
        QTest::newRow("1 MiB in one send") << 1;
        QTest::newRow("1 MiB in 1024 sends of 1 KiB") << 1024;
        QTest::newRow("1 MiB in 16384 sends of 64 B") << 16384;
    }
    void showFlood() {
        QFETCH(int, sends);
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        LoopbackPeer peer;
        StartedWindow window(directory.path());
        QVERIFY(window.started);
        QVERIFY(connectToPeer(window, peer));

        const QByteArray payload = floodPayload();
        const qsizetype sendSize = payload.size() / sends;
        QString shown;
        shown.reserve(payload.size());
        int boxes = 0;
        int errors = 0;
        QEventLoop loop;
        connect(&window.presenter, &RecordingPresenter::shown, &loop, [&] {
            const RecordingPresenter::Box& box = window.presenter.boxes.constLast();
            ++boxes;
            errors += box.error ? 1 : 0;
            shown += box.text;
            // The box is closed: drop its record, as the real box drops its text.
            window.presenter.boxes.clear();
            if (shown.size() >= payload.size() || errors > 0)
                loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);

        // The peer's sends are inside the figure; how long they took alone is printed beside it.
        QElapsedTimer elapsed;
        qint64 sentAfter = 0;
        QBENCHMARK_ONCE {
            elapsed.start();
            for (qsizetype offset = 0; offset < payload.size(); offset += sendSize)
                peer.send(payload.mid(offset, sendSize));
            sentAfter = elapsed.nsecsElapsed();
            loop.exec();
        }
        const qint64 nanoseconds = elapsed.nsecsElapsed();

        QCOMPARE(errors, 0);
        QCOMPARE(shown.size(), payload.size());
        QVERIFY(shown == AnsiCodec::system().decode(payload));
        qInfo("%d sends: %d boxes, all shown after %.2f ms (sends alone %.2f ms), %.1f MiB/s", sends, boxes,
              static_cast<double>(nanoseconds) / 1e6, static_cast<double>(sentAfter) / 1e6,
              1e9 / static_cast<double>(nanoseconds));
    }

    // A server that floods 50 MiB: the peer sends a MiB whenever the last one has gone out, so that only the
    // client holds what was received. Printed: the process's peak memory before and after (target: the
    // client stays under 100 MB).
    void floodOf50MiBKeepsMemorySmall() {
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        LoopbackPeer peer;
        StartedWindow window(directory.path());
        QVERIFY(window.started);
        QVERIFY(connectToPeer(window, peer));

        constexpr qsizetype total = qsizetype{50} * 1024 * 1024;
        const QByteArray chunk = floodPayload();
        const long before = peakKilobytes();
        qsizetype sent = 0;
        qsizetype shown = 0;
        QEventLoop loop;
        connect(&window.presenter, &RecordingPresenter::shown, &loop, [&] {
            shown += window.presenter.boxes.constLast().text.size();
            window.presenter.boxes.clear();
            if (shown >= total)
                loop.quit();
        });
        QTimer feeder;
        connect(&feeder, &QTimer::timeout, &loop, [&] {
            if (sent < total && peer.bytesToWrite() < chunk.size()) {
                peer.send(chunk);
                sent += chunk.size();
            }
        });
        feeder.start(0);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        QBENCHMARK_ONCE {
            loop.exec();
        }
        QCOMPARE(shown, total);
        qInfo("peak memory %.1f MB before the flood, %.1f MB after it", static_cast<double>(before) / 1024,
              static_cast<double>(peakKilobytes()) / 1024);
    }
};

QTEST_MAIN(BenchReplyFlood)
#include "bench_replyflood.moc"
