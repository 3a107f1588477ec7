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

// The time the started window takes to show 1 MiB that a loopback peer sends as replies. The presenter
// closes every box at once, so the figure is the window's own reading, decoding and box handling; each
// box shows what one read brought, so the number of boxes depends on how the bytes arrive.
namespace {

constexpr qsizetype floodBytes = 1024 * 1024;

// ASCII reply lines, so the shown text has exactly one character per byte.
QByteArray floodPayload() {
    QByteArray payload;
    payload.reserve(floodBytes);
    for (int index = 0; payload.size() < floodBytes; ++index)
        payload += "reply " + QByteArray::number(index).rightJustified(7, '0') + " from the server\r\n";
    payload.truncate(floodBytes);
    return payload;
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
        window->Client->setPort(peer.port());
        window.press(window->Connect);
        QVERIFY(peer.waitForConnection());
        QTRY_COMPARE(window->Client->state(), TClientSocket::State::Open);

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
};

QTEST_MAIN(BenchReplyFlood)
#include "bench_replyflood.moc"
