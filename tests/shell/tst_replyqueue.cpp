#include "platform/MessagePresenter.h"
#include "shell/ReplyQueue.h"

#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// A presenter whose reply box stays open while its script runs: whatever the script makes arrive arrives while the
// box is open, as in the nested event loop of a real box. The script's answer is the user's choice.
struct ScriptedPresenter : MessagePresenter {
    struct Box {
        QString text;
        QString leaveOffered;
    };
    QList<Box> boxes;
    QStringList order; // "box" and "close all", as they happened
    int open = 0;
    int mostOpen = 0;
    std::function<ReplyChoice(int boxIndex)> whileOpen;

    void showMessage(const QString& text) override { showReply(text, QString()); }
    void showError(const QString& /*message*/) override {}
    ReplyChoice showReply(const QString& text, const QString& disconnectCaption) override {
        const int index = static_cast<int>(boxes.size());
        boxes.append({text, disconnectCaption});
        order.append(QStringLiteral("box"));
        mostOpen = std::max(mostOpen, ++open);
        const ReplyChoice choice = whileOpen ? whileOpen(index) : ReplyChoice::Ok;
        --open;
        return choice;
    }
    void closeReplies() override { order.append(QStringLiteral("close all")); }
    QString shownText() const {
        QString all;
        for (const Box& box : boxes)
            all += box.text;
        return all;
    }
};

// A connection that keeps what has arrived until the queue takes it.
struct Connection {
    QString waiting;
    int leaves = 0;
    ReplyQueue::Connection functions(ScriptedPresenter& presenter) {
        return {[this] { return std::exchange(waiting, QString()); }, [] { return QStringLiteral("Leave"); },
                [this, &presenter] {
                    ++leaves;
                    presenter.order.append(QStringLiteral("leave"));
                    waiting.clear(); // a closed connection keeps nothing
                }};
    }
};

QString piece(int number) {
    return QStringLiteral("R%1;").arg(number);
}

QString pieces(int first, int last) {
    QString all;
    for (int number = first; number <= last; ++number)
        all += piece(number);
    return all;
}

} // namespace

class TestReplyQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachArrivalIsABoxAndOnlyABoxOverAnotherOffersToLeave() {
        ScriptedPresenter presenter;
        Connection connection;
        ReplyQueue queue(presenter, connection.functions(presenter));
        queue.arrived(); // a read with nothing left to take: no box
        QVERIFY(presenter.boxes.isEmpty());

        connection.waiting = piece(1);
        queue.arrived();
        connection.waiting = piece(2);
        queue.arrived();
        // The second opens over the first.
        presenter.whileOpen = [&](int index) {
            if (index == 2) {
                connection.waiting = piece(4);
                queue.arrived();
            }
            return MessagePresenter::ReplyChoice::Ok;
        };
        connection.waiting = piece(3);
        queue.arrived();
        QCOMPARE(presenter.shownText(), pieces(1, 4));
        QCOMPARE(presenter.boxes[0].leaveOffered, QString());
        QCOMPARE(presenter.boxes[1].leaveOffered, QString());
        QCOMPARE(presenter.boxes[2].leaveOffered, QString());
        QCOMPARE(presenter.boxes[3].leaveOffered, QStringLiteral("Leave"));
        QCOMPARE(queue.openBoxes(), 0);
        QCOMPARE(connection.leaves, 0);
    }

    // A server that answers every box with another reply, as a flood looks while nobody reads.
    void aFloodStopsAtTheBoundAndLosesNothing() {
        ScriptedPresenter presenter;
        Connection connection;
        ReplyQueue queue(presenter, connection.functions(presenter));
        constexpr int total = ReplyQueue::maxOpenBoxes + 4;
        int sent = 1;
        presenter.whileOpen = [&](int /*index*/) {
            if (sent < total) {
                connection.waiting += piece(++sent);
                queue.arrived();
            }
            return MessagePresenter::ReplyChoice::Ok;
        };
        connection.waiting = piece(1);
        queue.arrived();
        QCOMPARE(presenter.mostOpen, ReplyQueue::maxOpenBoxes);
        QCOMPARE(presenter.shownText(), pieces(1, total));
        QCOMPARE(presenter.boxes.size(), total);
        // Past the bound each box shows what waited, and offers to leave.
        for (qsizetype index = 1; index < presenter.boxes.size(); ++index)
            QCOMPARE(presenter.boxes[index].leaveOffered, QStringLiteral("Leave"));
        QCOMPARE(queue.openBoxes(), 0);
    }

    void leavingClosesTheConnectionThenTheBoxesAndShowsNothingMore() {
        ScriptedPresenter presenter;
        Connection connection;
        ReplyQueue queue(presenter, connection.functions(presenter));
        // The bound is reached and one more reply waits; the top box is left.
        int sent = 1;
        presenter.whileOpen = [&](int index) {
            if (index + 1 == ReplyQueue::maxOpenBoxes) {
                connection.waiting += piece(++sent);
                queue.arrived();
                queue.hold(QStringLiteral("held;"));
                return MessagePresenter::ReplyChoice::Disconnect;
            }
            connection.waiting += piece(++sent);
            queue.arrived();
            return MessagePresenter::ReplyChoice::Ok;
        };
        connection.waiting = piece(1);
        queue.arrived();
        QCOMPARE(presenter.boxes.size(), ReplyQueue::maxOpenBoxes);
        QCOMPARE(connection.leaves, 1);
        QCOMPARE(presenter.order.mid(presenter.order.size() - 2), (QStringList{"leave", "close all"}));
        QCOMPARE(presenter.shownText(), pieces(1, ReplyQueue::maxOpenBoxes));

        // Nothing of the old connection comes back with the next one.
        presenter.whileOpen = nullptr;
        connection.waiting = QStringLiteral("new;");
        queue.arrived();
        QCOMPARE(presenter.boxes.constLast().text, QStringLiteral("new;"));
        QCOMPARE(presenter.boxes.constLast().leaveOffered, QString());
    }

    void textHeldFromABrokenConnectionComesBeforeNewerText() {
        ScriptedPresenter presenter;
        Connection connection;
        ReplyQueue queue(presenter, connection.functions(presenter));
        // At the bound one more reply waits; then the connection breaks and the window holds what waited, and a
        // reply of the next connection arrives before the boxes close.
        int sent = 1;
        presenter.whileOpen = [&](int index) {
            if (index + 1 < ReplyQueue::maxOpenBoxes) {
                connection.waiting += piece(++sent);
                queue.arrived();
            } else if (index + 1 == ReplyQueue::maxOpenBoxes) {
                connection.waiting += piece(++sent);
                queue.arrived();
                queue.hold(std::exchange(connection.waiting, QString()));
                connection.waiting = QStringLiteral("next;");
                queue.arrived();
            }
            return MessagePresenter::ReplyChoice::Ok;
        };
        connection.waiting = piece(1);
        queue.arrived();
        QCOMPARE(presenter.mostOpen, ReplyQueue::maxOpenBoxes);
        QCOMPARE(presenter.shownText(), pieces(1, ReplyQueue::maxOpenBoxes + 1) + QStringLiteral("next;"));
        QCOMPARE(presenter.boxes.constLast().text, piece(ReplyQueue::maxOpenBoxes + 1) + QStringLiteral("next;"));
    }
};

QTEST_APPLESS_MAIN(TestReplyQueue)
#include "tst_replyqueue.moc"
