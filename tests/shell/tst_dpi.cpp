#include "shell/Main.h"
#include "shell/Startup.h"
#include "widgets/Controls.h"
#include "widgets/TRxClock.h"

#include "support/ChildProcess.h"
#include "support/StartedWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

// The window is laid out in pixels for 96 dots per inch and never rescaled: a desktop that sets another font
// resolution (Xft.dpi 120 or 144, QT_FONT_DPI) must see the same window, pixel for pixel.
class TestDpi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theWindowLooksTheSameAtEveryFontResolution();
};

namespace {

const char* const pageNames[] = {"Time", "CountDown", "IPing", "Veszhelyzet", "Kapcs"};

// In the child: the window started in English, each page saved as a picture with its running clock blanked.
void renderPages(const QString& folder, QStringList& problems) {
    QTemporaryDir directory;
    const QDir shipped(QStringLiteral(TARNVEIL_LANGUAGES_DIR));
    for (const QString& name : shipped.entryList(QDir::Files))
        QFile::copy(shipped.filePath(name), directory.filePath(name));
    StartedWindow window(directory.path());
    if (!window.started) {
        problems << QStringLiteral("the window did not start");
        return;
    }
    for (const char* name : pageNames) {
        auto* page = window->findChild<TTabSheet*>(QString::fromLatin1(name));
        window->Valasztas->setCurrentWidget(page);
        QImage image = window->grab().toImage();
        QPainter painter(&image);
        for (TRxClock* clock : page->findChildren<TRxClock*>())
            painter.fillRect(QRect(clock->mapTo(window.form.get(), QPoint(0, 0)), clock->size()), Qt::black);
        painter.end();
        if (!image.save(folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".png")))
            problems << QStringLiteral("cannot save ") + QString::fromLatin1(name);
    }
}

} // namespace

void TestDpi::theWindowLooksTheSameAtEveryFontResolution() {
    if (isTestChild()) {
        const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
        // The resolution must have reached the program, or the comparison proves nothing.
        QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), dpi);
        QStringList problems;
        renderPages(qEnvironmentVariable("TARNVEIL_RENDER_DIR"), problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        return;
    }
    QTemporaryDir pictures;
    for (const int dpi : {96, 120, 144}) {
        const QString folder = pictures.filePath(QString::number(dpi));
        QVERIFY(QDir().mkpath(folder));
        const ChildOutcome child = runTestChild(
            QTest::currentTestFunction(), {{"QT_FONT_DPI", QString::number(dpi)}, {"TARNVEIL_RENDER_DIR", folder}});
        QVERIFY2(child.passed, qPrintable(child.output));
    }
    QStringList differences;
    for (const char* name : pageNames) {
        const QString file = QString::fromLatin1(name) + QStringLiteral(".png");
        const QImage reference(pictures.filePath(QStringLiteral("96/") + file));
        QVERIFY(!reference.isNull());
        for (const char* dpi : {"120", "144"}) {
            const QImage image(pictures.filePath(QString::fromLatin1(dpi) + u'/' + file));
            if (image != reference) {
                // Kept beside the test program for a look.
                const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
                QDir().mkpath(folder);
                image.save(folder + QStringLiteral("/dpi") + QString::fromLatin1(dpi) + u'-' + file);
                reference.save(folder + QStringLiteral("/dpi96-") + file);
                differences << QString::fromLatin1(name) + QStringLiteral(" at ") + QString::fromLatin1(dpi);
            }
        }
    }
    QVERIFY2(differences.isEmpty(), qPrintable(QStringLiteral("differs from 96 dpi: ") + differences.join(u", ")));
}

int main(int argc, char* argv[]) {
    // As the program starts.
    prepareApplication();
    QApplication application(argc, argv);
    TestDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dpi.moc"
