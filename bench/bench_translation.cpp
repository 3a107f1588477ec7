#include "lang/SMLFormLangRes.h"
#include "shell/Main.h"
#include "widgets/Controls.h"

#include "support/RecordingPresenter.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Translation passes of the main window. The window is built but never shown, so a pass costs its
// property reads and writes and its language file accesses, not painting.
class BenchTranslation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Building the window runs its first pass over "Magyar.sml". On an empty directory the pass finds
    // no file and writes every text back, one atomic write per key; with a complete file it only reads.
    // Each round builds one window and tears down the one before.
    void buildWindow_data() {
        QTest::addColumn<bool>("fileComplete");
        QTest::newRow("empty directory, pass writes Magyar.sml") << false;
        QTest::newRow("complete Magyar.sml, pass only reads") << true;
    }
    void buildWindow() {
        QFETCH(bool, fileComplete);
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const QString base = directory.path() + u'/';
        const QString written = directory.filePath("Magyar.sml");
        RecordingPresenter presenter;
        std::unique_ptr<TShutdown> form;
        if (fileComplete)
            form = std::make_unique<TShutdown>(base, presenter); // leaves a complete file behind
        const QByteArray before = fileBytes(written);

        QBENCHMARK {
            form.reset();
            if (!fileComplete)
                QFile::remove(written);
            form = std::make_unique<TShutdown>(base, presenter);
        }
        QCOMPARE(form->Connect->text(), QStringLiteral("Csatlakozás"));
        QVERIFY(!fileBytes(written).isEmpty());
        if (fileComplete)
            QCOMPARE(fileBytes(written), before);
        QVERIFY(presenter.boxes.isEmpty());
    }

    // A pass started by writing LangFileName, over a shipped language file that holds every text of the
    // window, so the pass reads only. Alternating files makes every text change on every pass.
    void retranslate_data() {
        QTest::addColumn<bool>("alternate");
        QTest::newRow("same file again (English)") << false;
        QTest::newRow("alternating English and Deutsch") << true;
    }
    void retranslate() {
        QFETCH(bool, alternate);
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const QDir shipped(QStringLiteral(TARNVEIL_LANGUAGES_DIR));
        for (const char* name : {"English.sml", "Deutsch.sml"})
            QVERIFY(QFile::copy(shipped.filePath(name), directory.filePath(name)));
        const QByteArray english = fileBytes(directory.filePath("English.sml"));
        const QByteArray deutsch = fileBytes(directory.filePath("Deutsch.sml"));
        RecordingPresenter presenter;
        TShutdown form(directory.path() + u'/', presenter);
        form.sml->setLangFileName(QStringLiteral("English.sml"));
        QCOMPARE(form.Connect->text(), QStringLiteral("Connect"));

        bool german = false;
        QBENCHMARK {
            german = alternate && !german;
            form.sml->setLangFileName(german ? QStringLiteral("Deutsch.sml") : QStringLiteral("English.sml"));
        }
        QCOMPARE(form.Connect->text(), german ? QStringLiteral("Verbinden") : QStringLiteral("Connect"));
        // The files were complete: no pass wrote anything back.
        QCOMPARE(fileBytes(directory.filePath("English.sml")), english);
        QCOMPARE(fileBytes(directory.filePath("Deutsch.sml")), deutsch);
        QVERIFY(presenter.boxes.isEmpty());
    }

    // A pass over a language file of 1 MiB, as an application's shared language file may grow: sections
    // of other forms first, then the window's own (the shipped English.sml), complete, so the pass only
    // reads. A pass that reads the file once is cheap; one that reads it once per element is not.
    void retranslateLargeFile() {
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        // The repository's English.sml is in the code page, as an application's own large file would be.
        const QByteArray english =
            fileBytes(QDir(QStringLiteral(TARNVEIL_REPOSITORY_LANGUAGES_DIR)).filePath("English.sml"));
        QVERIFY(!english.isEmpty());
        const qsizetype size = 1024 * 1024;
        QByteArray large;
        for (int form = 0; large.size() < size - english.size(); ++form) {
            large += "[TForm" + QByteArray::number(form) + "]\r\n";
            for (int control = 0; control < 20; ++control)
                large += "Control" + QByteArray::number(control) + "_Caption=A translated text of a typical length\r\n";
            large += "\r\n";
        }
        large += english;
        const QString path = directory.filePath("Large.sml");
        QVERIFY(writeFileBytes(path, large));
        RecordingPresenter presenter;
        TShutdown form(directory.path() + u'/', presenter);
        QCOMPARE(form.Connect->text(), QStringLiteral("Csatlakozás"));

        QBENCHMARK {
            form.sml->setLangFileName(QStringLiteral("Large.sml"));
        }
        QCOMPARE(form.Connect->text(), QStringLiteral("Connect"));
        QCOMPARE(fileBytes(path), large);
        QVERIFY(presenter.boxes.isEmpty());
    }
};

QTEST_MAIN(BenchTranslation)
#include "bench_translation.moc"
