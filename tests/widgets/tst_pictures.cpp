/*
 * Checks the bundled XPM pictures and glyphIcon, which makes a QIcon from a picture file. Strip
 * pictures hold the normal 16×16 glyph on the left and a greyed one on the right, and glyphIcon
 * returns these for the Normal and Disabled modes. Further checks cover smooth scaling at
 * fractional device ratios, a 16×16 cap in logical units, transparency made from an opaque
 * picture's background, and a null icon for a missing file. asImage converts to ARGB32 so that
 * pixel comparisons do not depend on the pixmap's native format.
 */
#include "widgets/ButtonGlyph.h"

#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

QImage asImage(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pictures_data();
    void pictures();
    void glyphIcon_data();
    void glyphIcon();
    void glyphIsScaledSmoothlyOnAScaledDesktop_data();
    void glyphIsScaledSmoothlyOnAScaledDesktop();
    void glyphOfOpaquePictureLosesCornerColour();
    void glyphOfMissingPictureIsNull();
};

void TestPictures::pictures_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    // mostColours is an upper bound on distinct ARGB values: 16 for the small palettes, 256 for
    // the plug pictures.
    QTest::addColumn<int>("mostColours"); // counting the transparent one
    QTest::newRow("floppy disk and its greyed twin") << ":/pictures/floppy.xpm" << QSize(32, 16) << 16;
    QTest::newRow("ambulance and its greyed twin") << ":/pictures/ambulance.xpm" << QSize(32, 16) << 16;
    QTest::newRow("plug joined") << ":/pictures/plug-joined.xpm" << QSize(16, 16) << 256;
    QTest::newRow("plug pulled") << ":/pictures/plug-pulled.xpm" << QSize(16, 16) << 256;
    QTest::newRow("application icon") << ":/pictures/application.xpm" << QSize(32, 32) << 16;
}

void TestPictures::pictures() {
    QFETCH(QString, file);
    QFETCH(int, mostColours);
    // Converting to ARGB32 makes pixel() carry alpha. An unreadable file gives a null image, which
    // is reported with its name.
    const QImage image = QImage(file).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!image.isNull(), qPrintable(file));
    QTEST(image.size(), "size");

    QSet<QRgb> colours;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
            opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
        }
    }
    QVERIFY(colours.size() <= mostColours);
    // The background, the bottom-left pixel's colour, is see-through; the picture itself is not.
    QCOMPARE(qAlpha(image.pixel(0, image.height() - 1)), 0);
    // More than a quarter of the pixels must be fully opaque, for example more than 128 of a 32×16
    // strip's 512.
    QVERIFY(opaque > image.width() * image.height() / 4);
}

void TestPictures::glyphIcon_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("strip");
    QTest::newRow("floppy strip") << ":/pictures/floppy.xpm" << true;
    QTest::newRow("ambulance strip") << ":/pictures/ambulance.xpm" << true;
    QTest::newRow("single plug") << ":/pictures/plug-joined.xpm" << false;
}

void TestPictures::glyphIcon() {
    QFETCH(QString, file);
    QFETCH(bool, strip);
    const QIcon icon = ::glyphIcon(file);
    const QImage normal = asImage(icon.pixmap(QSize(16, 16), QIcon::Normal));
    const QImage disabled = asImage(icon.pixmap(QSize(16, 16), QIcon::Disabled));
    QCOMPARE(normal.size(), QSize(16, 16));
    QCOMPARE(disabled.size(), QSize(16, 16));
    // The disabled pixmap must differ from the normal one even for the single plug, which has no
    // greyed half.
    QVERIFY(normal != disabled);

    const QImage picture = QImage(file).convertToFormat(QImage::Format_ARGB32);
    // The normal glyph is the file's left 16×16, pixel for pixel. For a strip, the disabled glyph
    // is the right half, x 16 to 31.
    QCOMPARE(normal, picture.copy(0, 0, 16, 16));
    if (strip)
        QCOMPARE(disabled, picture.copy(16, 0, 16, 16));
}

void TestPictures::glyphIsScaledSmoothlyOnAScaledDesktop_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("mode");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QSize>("devicePixels");
    for (const char* file : {":/pictures/floppy.xpm", ":/pictures/plug-joined.xpm"}) {
        for (const int mode : {int(QIcon::Normal), int(QIcon::Disabled)}) {
            const QByteArray name = QByteArray(file) + (mode == QIcon::Normal ? " normal" : " disabled");
            // Device pixels are 16 times the scale: 16 × 1.25 = 20, 16 × 1.5 = 24 and 16 × 2 = 32.
            QTest::newRow(name + " at 125 %") << file << mode << 1.25 << QSize(20, 20);
            QTest::newRow(name + " at 150 %") << file << mode << 1.5 << QSize(24, 24);
            QTest::newRow(name + " at 200 %") << file << mode << 2.0 << QSize(32, 32);
        }
    }
}

void TestPictures::glyphIsScaledSmoothlyOnAScaledDesktop() {
    QFETCH(QString, file);
    QFETCH(int, mode);
    QFETCH(qreal, scale);
    const QIcon icon = ::glyphIcon(file);
    const auto iconMode = static_cast<QIcon::Mode>(mode);
    const QPixmap scaled = icon.pixmap(QSize(16, 16), scale, iconMode);
    QTEST(scaled.size(), "devicePixels");
    QCOMPARE(scaled.deviceIndependentSize(), QSizeF(16, 16));
    // Smooth scaling blends neighbouring pixels into colours the picture does not have; repeating pixels does not.
    const QImage original = asImage(icon.pixmap(QSize(16, 16), 1.0, iconMode));
    QSet<QRgb> originalColours;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            originalColours.insert(original.pixel(x, y));
    }
    const QImage image = asImage(scaled);
    int blended = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            blended += originalColours.contains(image.pixel(x, y)) ? 0 : 1;
    }
    // More than a tenth of the scaled pixels must be colours the original lacks. At 150 % that
    // means more than 57 of 576.
    QVERIFY2(blended > image.width() * image.height() / 10, qPrintable(QString::number(blended)));
    // Never larger in the window's units than the picture is.
    QCOMPARE(icon.actualSize(QSize(64, 64)), QSize(16, 16));
    QCOMPARE(icon.pixmap(QSize(64, 64), scale, iconMode).deviceIndependentSize(), QSizeF(16, 16));
}

void TestPictures::glyphOfOpaquePictureLosesCornerColour() {
    // Format_RGB32 has no alpha, so the saved PNG is fully opaque and any transparency must come
    // from glyphIcon itself.
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(QColor(0x80, 0x80, 0x00));
    picture.setPixelColor(8, 8, Qt::black);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString file = directory.filePath(QStringLiteral("opaque.png"));
    QVERIFY(picture.save(file));

    const QImage normal = asImage(::glyphIcon(file).pixmap(QSize(16, 16)));
    // Two opposite corners, both the fill colour, come out fully transparent. The black centre
    // keeps its colour with alpha 255, since QColor comparison includes alpha.
    QCOMPARE(qAlpha(normal.pixel(0, 15)), 0);
    QCOMPARE(qAlpha(normal.pixel(15, 0)), 0);
    QCOMPARE(normal.pixelColor(8, 8), QColor(Qt::black));
}

void TestPictures::glyphOfMissingPictureIsNull() {
    // A missing resource yields a null icon rather than an empty non-null one.
    QVERIFY(::glyphIcon(QStringLiteral(":/pictures/no-such-picture.xpm")).isNull());
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
