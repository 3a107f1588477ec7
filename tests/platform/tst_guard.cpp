/*
 * Tests that an error escaping Guard::run is reported through a MessagePresenter and the next run
 * still goes ahead, that errorBoxText adds a full stop only after a final letter or digit, and
 * that MessageBoxPresenter shows real boxes with the expected title, icon and plain text. Real
 * boxes are modal, so each test arms a zero-delay timer before the blocking call. The timer fires
 * inside the box's own event loop, reads QApplication::activeModalWidget and closes the box. The
 * test checks what was captured only after the call returns. Replies of any size must fit the
 * available screen area and keep every line, and the disconnect button must be reachable with at
 * most two Tab presses.
 */
#include "platform/Guard.h"
#include "platform/MessageBoxPresenter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QTest>
#include <QTimer>

namespace {

// Records instead of showing; errors pass through errorBoxText so the expected strings match what
// a real error box would display.
class RecordingPresenter : public MessagePresenter {
public:
    void showMessage(const QString& text) override { messages.append(text); }
    void showError(const QString& message) override { errors.append(errorBoxText(message)); }
    QStringList messages;
    QStringList errors;
};

// Closes the next box that opens and hands back what it showed.
struct BoxCloser {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    // If the timer fires before a QMessageBox is modal, it re-arms for the next event loop pass,
    // so it keeps polling until a box appears. The fields are filled inside the box's exec loop,
    // so they are set by the time the show call returns.
    void arm() {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                arm();
                return;
            }
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            format = box->textFormat();
            // Accepting the box ends its exec loop, which lets the presenter's blocking call
            // return to the test.
            box->accept();
        });
    }
};

} // namespace

class TestGuard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fullStopRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        const auto row = [](const char* name, const QString& message, const QString& shown) {
            QTest::newRow(name) << message << shown;
        };
        // The rows show the rule: a full stop after a final letter (accented ones too) or digit;
        // nothing after a quote, full stop, parenthesis or blank; an empty message stays empty.
        row("letter", "No address specified", "No address specified.");
        row("digit", "Asynchronous socket error 111", "Asynchronous socket error 111.");
        row("quote", "on API 'send'", "on API 'send'");
        row("full stop", "Done.", "Done.");
        row("closing parenthesis", "Failed (5)", "Failed (5)");
        row("blank", "Trailing ", "Trailing ");
        row("accented", "Hiba: ő", "Hiba: ő.");
        row("empty", "", "");
    }
    void fullStopRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorBoxText(message), shown);
    }

    void guardShowsWhatEscapesAndGoesOn() {
        RecordingPresenter presenter;
        const Guard guard(presenter);
        // Three kinds of failure: a project exception, a standard exception and a non-exception
        // int, which shows as "Unknown error.". The fourth run proves the guard goes on after each
        // one.
        guard.run([] { throw EIniFileException(QStringLiteral("Unable to write to /x/TarnveilC.ini")); });
        guard.run([] { throw std::runtime_error("plain"); });
        guard.run([] { throw 42; });
        bool ran = false;
        guard.run([&] { ran = true; });
        QVERIFY(ran);
        QCOMPARE(presenter.errors, QStringList({"Unable to write to /x/TarnveilC.ini.", "plain.", "Unknown error."}));
    }

    void realBoxesArePlainTextWithTheApplicationTitle() {
        MessageBoxPresenter presenter;
        BoxCloser closer;
        closer.arm();
        // The markup must come back unrendered, because the box is set to plain text.
        presenter.showMessage(QStringLiteral("<b>not bold</b>"));
        QCOMPARE(closer.title, QStringLiteral("Tarnveil Client"));
        QCOMPARE(closer.text, QStringLiteral("<b>not bold</b>"));
        QCOMPARE(closer.format, Qt::PlainText);
        QCOMPARE(closer.icon, QMessageBox::NoIcon);

        closer.arm();
        presenter.showError(QStringLiteral("No address specified"));
        QCOMPARE(closer.text, QStringLiteral("No address specified."));
        QCOMPARE(closer.icon, QMessageBox::Critical);

        closer.arm();
        // The static call needs no presenter object and uses its own title, "Application Error",
        // instead of the application's.
        MessageBoxPresenter::showApplicationError(QStringLiteral("Unable to write to /x/Magyar.sml"));
        QCOMPARE(closer.title, QStringLiteral("Application Error"));
        QCOMPARE(closer.icon, QMessageBox::Critical);
    }

    void aReplyOfAnySizeFitsTheScreenAndKeepsAllItsText_data() {
        QTest::addColumn<QString>("text");
        QString lines;
        // Lines are added until the text reaches at least 64 KiB. Each line ends in CRLF, which
        // the test expects to be shown as a bare line break.
        for (int line = 0; lines.size() < 64 * 1024; ++line)
            lines += QStringLiteral("reply line %1 from the server\r\n").arg(line);
        QTest::newRow("64 KiB of lines") << lines;
        QTest::newRow("one line of 100000 characters") << QString(100000, u'x');
        QTest::newRow("40 short lines") << QStringLiteral("a\n").repeated(40);
    }
    void aReplyOfAnySizeFitsTheScreenAndKeepsAllItsText() {
        QFETCH(QString, text);
        MessageBoxPresenter presenter;
        QRect shownAt;
        QString shownText;
        QRect screen;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            screen = box->screen()->availableGeometry();
            shownAt = box->frameGeometry();
            // The text is read from the item view named replyText, one model row per line. Without
            // such a view, shownText stays empty and the comparison below fails.
            if (auto* field = box->findChild<QAbstractItemView*>(QStringLiteral("replyText")))
                shownText = qobject_cast<QStringListModel*>(field->model())->stringList().join(u'\n');
            // The OK button is the focus: one key closes the box.
            QApplication::setActiveWindow(box);
            QVERIFY(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        });
        presenter.showMessage(text);
        // The whole frame, not just the contents, must lie inside the screen's available geometry;
        // on failure the message gives the box's size.
        QVERIFY2(screen.contains(shownAt),
                 qPrintable(QStringLiteral("%1x%2").arg(shownAt.width()).arg(shownAt.height())));
        // QString(text) makes a copy, because replace works in place; CRLF pairs become single
        // line breaks, as the view holds one row per line.
        QCOMPARE(shownText, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }

    void aReplyBoxOffersToDisconnectWhenAsked() {
        MessageBoxPresenter presenter;
        // The same check runs for a short reply and for one of 100 lines.
        for (const QString& text : {QStringLiteral("short"), QStringLiteral("long\n").repeated(100)}) {
            int keys = 0;
            QTimer::singleShot(0, [&] {
                QApplication::setActiveWindow(QApplication::activeModalWidget());
                // Tab until the disconnect button has the focus, then press it, as a person would.
                while (QApplication::focusWidget() && QApplication::focusWidget()->objectName() != "disconnect" &&
                       keys < 5) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                    ++keys;
                }
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            });
            QCOMPARE(presenter.showReply(text, QStringLiteral("Leválasztás")),
                     MessagePresenter::ReplyChoice::Disconnect);
            // The row passes only if at most two Tab presses reached the button; the first ten
            // characters name the failing text.
            QVERIFY2(keys <= 2, qPrintable(text.left(10)));
        }
        // Closing every open reply box answers each as OK.
        QTimer::singleShot(0, [&] { presenter.closeReplies(); });
        // closeReplies runs inside the box's loop and ends it, so showReply returns Ok without any
        // key press.
        QCOMPARE(presenter.showReply(QStringLiteral("flood"), QStringLiteral("Leválasztás")),
                 MessagePresenter::ReplyChoice::Ok);
    }
};

QTEST_MAIN(TestGuard)
#include "tst_guard.moc"
