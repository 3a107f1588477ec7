#include "shell/Main.h"
#include "shell/Startup.h"
#include "widgets/Controls.h"
#include "widgets/TRxClock.h"
#include "widgets/TsuiForm.h"

#include "support/ChildProcess.h"
#include "support/StartedWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

// The window is laid out in its own units, pixels at 96 dots per inch. A desktop that scales (150 %: Xft.dpi 144, a
// Wayland output scale) shows it larger by that factor as a whole, as it shows every other program; a font
// resolution that no scale factor takes up (scaling turned off, a factor rounded away) changes nothing, pixel for
// pixel.
class TestDpi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theWindowLooksTheSameAtEveryFontResolution();
    void theWindowScalesWithTheDesktop();
};

namespace {

const char* const pageNames[] = {"Time", "CountDown", "IPing", "Veszhelyzet", "Kapcs"};

// The shipped languages copied to a directory, English chosen by default.
struct EnglishDirectory {
    QTemporaryDir directory;
    EnglishDirectory() {
        const QDir shipped(QStringLiteral(TARNVEIL_LANGUAGES_DIR));
        for (const QString& name : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(name), directory.filePath(name));
    }
};

// In the child: the window started in English, each page saved as a picture with its running clock blanked.
void renderPages(const QString& folder, QStringList& problems) {
    EnglishDirectory directory;
    StartedWindow window(directory.directory.path());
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

// How many rows of device pixels the title's white letters cover.
int titleInkRows(const QImage& window, qreal scale) {
    int rows = 0;
    for (int y = 0; y < qRound(TsuiForm::titleBarHeight * scale); ++y) {
        for (int x = qRound(8 * scale); x < qRound(300 * scale); ++x) {
            const QColor colour = window.pixelColor(x, y);
            if (colour.red() > 200 && colour.green() > 200 && colour.blue() > 200) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

} // namespace

void TestDpi::theWindowLooksTheSameAtEveryFontResolution() {
    if (isTestChild()) {
        const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
        // The resolution must have reached the program, unscaled, or the comparison proves nothing.
        QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), dpi);
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
        QStringList problems;
        renderPages(qEnvironmentVariable("TARNVEIL_RENDER_DIR"), problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        return;
    }
    QTemporaryDir pictures;
    // Where no scale factor takes the resolution up: scaling turned off, or 125 % and 150 % rounded down to 100 %.
    const QList<std::pair<QString, QMap<QString, QString>>> desktops = {
        {QStringLiteral("96"), {{"QT_FONT_DPI", "96"}}},
        {QStringLiteral("120 unscaled"), {{"QT_FONT_DPI", "120"}, {"QT_ENABLE_HIGHDPI_SCALING", "0"}}},
        {QStringLiteral("144 unscaled"), {{"QT_FONT_DPI", "144"}, {"QT_ENABLE_HIGHDPI_SCALING", "0"}}},
        {QStringLiteral("120 rounded down"),
         {{"QT_FONT_DPI", "120"}, {"QT_SCALE_FACTOR_ROUNDING_POLICY", "RoundPreferFloor"}}},
        {QStringLiteral("144 rounded down"),
         {{"QT_FONT_DPI", "144"}, {"QT_SCALE_FACTOR_ROUNDING_POLICY", "RoundPreferFloor"}}},
    };
    for (const auto& [desktop, environment] : desktops) {
        const QString folder = pictures.filePath(desktop);
        QVERIFY(QDir().mkpath(folder));
        QMap<QString, QString> variables = environment;
        variables.insert(QStringLiteral("TARNVEIL_RENDER_DIR"), folder);
        const ChildOutcome child = runTestChild(QTest::currentTestFunction(), variables);
        QVERIFY2(child.passed, qPrintable(desktop + u'\n' + child.output));
    }
    QStringList differences;
    for (const char* name : pageNames) {
        const QString file = QString::fromLatin1(name) + QStringLiteral(".png");
        const QImage reference(pictures.filePath(QStringLiteral("96/") + file));
        QVERIFY(!reference.isNull());
        for (qsizetype index = 1; index < desktops.size(); ++index) {
            const QString& desktop = desktops.at(index).first;
            const QImage image(pictures.filePath(desktop + u'/' + file));
            if (image != reference) {
                // Kept beside the test program for a look.
                const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
                QDir().mkpath(folder);
                image.save(folder + QStringLiteral("/dpi ") + desktop + u'-' + file);
                reference.save(folder + QStringLiteral("/dpi96-") + file);
                differences << QString::fromLatin1(name) + QStringLiteral(" at ") + desktop;
            }
        }
    }
    QVERIFY2(differences.isEmpty(), qPrintable(QStringLiteral("differs from 96 dpi: ") + differences.join(u", ")));
}

// The offscreen platform takes its font resolution as the desktop's scale (144 dots per inch: 150 %), as Qt takes
// Xft.dpi on X11.
void TestDpi::theWindowScalesWithTheDesktop() {
    if (isTestChild()) {
        const qreal scale = qEnvironmentVariableIntValue("QT_FONT_DPI") / 96.0;
        EnglishDirectory directory;
        StartedWindow window(directory.directory.path());
        QVERIFY(window.started);
        QCOMPARE(window->devicePixelRatioF(), scale);
        QCOMPARE(window->size(), QSize(656, 378));
        const QImage picture = window->grab().toImage();
        // Every control in the window's units, page by page, and the window in device pixels.
        QStringList places;
        places << QStringLiteral("device pixels %1 x %2").arg(picture.width()).arg(picture.height());
        for (const char* name : pageNames) {
            auto* page = window->findChild<TTabSheet*>(QString::fromLatin1(name));
            window->Valasztas->setCurrentWidget(page);
            for (const QWidget* control : window->findChildren<QWidget*>()) {
                if (control->objectName().isEmpty() || control->objectName().startsWith(QStringLiteral("qt_")) ||
                    !control->isVisible())
                    continue;
                const QRect place(control->mapTo(window.form.get(), QPoint(0, 0)), control->size());
                places << QStringLiteral("%1: %2, %3, %4 x %5")
                              .arg(control->objectName())
                              .arg(place.x())
                              .arg(place.y())
                              .arg(place.width())
                              .arg(place.height());
            }
        }
        places.removeDuplicates();
        places << QStringLiteral("title ink %1").arg(titleInkRows(picture, scale));
        QFile out(qEnvironmentVariable("TARNVEIL_PLACES_FILE"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write(places.join(u'\n').toUtf8()) > 0);
        return;
    }
    QTemporaryDir folder;
    QMap<QString, QStringList> placesAt;
    for (const int dpi : {96, 120, 144, 192}) {
        const QString file = folder.filePath(QString::number(dpi));
        const ChildOutcome child = runTestChild(
            QTest::currentTestFunction(), {{"QT_FONT_DPI", QString::number(dpi)}, {"TARNVEIL_PLACES_FILE", file}});
        QVERIFY2(child.passed, qPrintable(QString::number(dpi) + u'\n' + child.output));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        placesAt.insert(QString::number(dpi), QString::fromUtf8(in.readAll()).split(u'\n'));
    }
    const auto takeLine = [](QStringList& lines, const QString& start) {
        for (qsizetype index = 0; index < lines.size(); ++index) {
            if (lines.at(index).startsWith(start))
                return lines.takeAt(index).mid(start.size());
        }
        return QString();
    };
    const QMap<QString, QString> deviceSizes = {
        {"96", "656 x 378"}, {"120", "820 x 473"}, {"144", "984 x 567"}, {"192", "1312 x 756"}};
    QStringList reference = placesAt.value(QStringLiteral("96"));
    QCOMPARE(takeLine(reference, QStringLiteral("device pixels ")), deviceSizes.value(QStringLiteral("96")));
    const int referenceInk = takeLine(reference, QStringLiteral("title ink ")).toInt();
    QVERIFY(referenceInk >= 6);
    QVERIFY(reference.size() >= 50);
    for (const QString& dpi : {QStringLiteral("120"), QStringLiteral("144"), QStringLiteral("192")}) {
        QStringList places = placesAt.value(dpi);
        QCOMPARE(takeLine(places, QStringLiteral("device pixels ")), deviceSizes.value(dpi));
        // The text is drawn at the scaled size, not at 11 device pixels.
        const int ink = takeLine(places, QStringLiteral("title ink ")).toInt();
        const qreal scale = dpi.toInt() / 96.0;
        QVERIFY2(qAbs(ink - referenceInk * scale) <= 2.0,
                 qPrintable(QStringLiteral("%1 rows at %2 dpi, %3 at 96").arg(ink).arg(dpi).arg(referenceInk)));
        QCOMPARE(places, reference);
    }
}

int main(int argc, char* argv[]) {
    // As the program starts.
    prepareApplication();
    QApplication application(argc, argv);
    TestDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dpi.moc"
