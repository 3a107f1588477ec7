#include "platform/Guard.h"
#include "platform/MessageBoxPresenter.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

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
        MessageBoxPresenter::showApplicationError(QStringLiteral("Unable to write to /x/Magyar.sml"));
        QCOMPARE(closer.title, QStringLiteral("Application Error"));
        QCOMPARE(closer.icon, QMessageBox::Critical);
    }
};

QTEST_MAIN(TestGuard)
#include "tst_guard.moc"
