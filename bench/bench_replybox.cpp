#include "platform/MessageBoxPresenter.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

// The time a real reply box takes to open with a reply of a given size and close again: the whole cost
// a reply puts on the user's screen. Target: under 50 ms for a box of any size.
class BenchReplyBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showOneBox_data() {
        QTest::addColumn<int>("bytes");
        QTest::newRow("60 B") << 60;
        QTest::newRow("64 KiB") << 64 * 1024;
        QTest::newRow("1 MiB") << 1024 * 1024;
    }
    void showOneBox() {
        QFETCH(int, bytes);
        QString text;
        for (int line = 0; text.size() < bytes; ++line)
            text += QStringLiteral("reply %1 from the server\r\n").arg(line, 7, 10, QLatin1Char('0'));
        text.truncate(bytes);
        MessageBoxPresenter presenter;
        QBENCHMARK {
            // Closed as soon as it is open and laid out.
            QTimer::singleShot(0, [&] { presenter.closeReplies(); });
            presenter.showReply(text, QStringLiteral("Disconnect"));
        }
    }
};

QTEST_MAIN(BenchReplyBox)
#include "bench_replybox.moc"
