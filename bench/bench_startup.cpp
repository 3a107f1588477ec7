#include "lang/SMLFormLangRes.h"
#include "shell/Main.h"
#include "widgets/Controls.h"
#include "widgets/TComboBox.h"

#include "support/RecordingPresenter.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// The program's start as a user sees it: the window built (first translation pass), shown, painted,
// and restored by its start-up timer (settings read, the saved language applied, settings written).
namespace {

// Builds and shows the window and returns once its start-up timer has run; an empty pointer when it did
// not within ten seconds. Waits on the timer's own signal, so no polling interval adds to the figure.
std::unique_ptr<TShutdown> startWindow(const QString& directory, RecordingPresenter& presenter) {
    auto form = std::make_unique<TShutdown>(directory + u'/', presenter);
    QEventLoop loop;
    // Connected after the window's own handler, so the restore has finished when this runs.
    QObject::connect(form->OnStart, &TTimer::OnTimer, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    form->show();
    loop.exec();
    if (form->OnStart->enabled())
        form.reset();
    return form;
}

} // namespace

class BenchStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A first start on an empty directory writes Magyar.sml (first pass), English.sml (the default
    // language applied by the restore) and the settings files; each round uses a new directory.
    void firstStart() {
        RecordingPresenter presenter;
        bool started = false;
        QString language;
        QBENCHMARK {
            QTemporaryDir directory;
            const std::unique_ptr<TShutdown> form = startWindow(directory.path(), presenter);
            started = form != nullptr;
            if (started)
                language = form->langCB->currentText();
        }
        QVERIFY(started);
        QCOMPARE(language, QStringLiteral("English"));
        QVERIFY(presenter.boxes.isEmpty());
    }

    // Later starts on the directory a first start left behind: the passes only read.
    void laterStart() {
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        RecordingPresenter presenter;
        std::unique_ptr<TShutdown> form = startWindow(directory.path(), presenter);
        QVERIFY(form);
        QBENCHMARK {
            form.reset();
            form = startWindow(directory.path(), presenter);
        }
        QVERIFY(form);
        QCOMPARE(form->langCB->currentText(), QStringLiteral("English"));
        QVERIFY(presenter.boxes.isEmpty());
    }
};

QTEST_MAIN(BenchStartup)
#include "bench_startup.moc"
