#include "widgets/ButtonGlyph.h"

#include <QApplication>
#include <QBitmap>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <utility>

namespace {

// A picture for a button at any size the screen needs: on a scaled desktop (150 %, 200 %) Qt asks for more
// device pixels than the picture has, and this scales it smoothly rather than repeating pixels unevenly. At the
// picture's own size it gives the picture unchanged; it never makes a picture larger in the window's units.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(QImage normal, QImage disabled)
        : m_normal(std::move(normal))
        , m_disabled(std::move(disabled)) {}

    QIconEngine* clone() const override { return new GlyphIconEngine(*this); }
    QString key() const override { return QStringLiteral("GlyphIconEngine"); }
    QList<QSize> availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) override { return {m_normal.size()}; }

    QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
        return m_normal.size().scaled(size, Qt::KeepAspectRatio).boundedTo(m_normal.size());
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // size: the device pixels wanted, which is the size in the window's units times scale. Asked for more than
    // the picture's own size in the window's units, it gives the picture as it is, as Qt's icons do.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/, qreal scale) override {
        QPixmap picture = QPixmap::fromImage(imageFor(mode));
        const QSize largest = m_normal.size() * scale;
        if (size.width() > largest.width() || size.height() > largest.height())
            return picture;
        const QSize wanted = m_normal.size().scaled(size, Qt::KeepAspectRatio);
        if (wanted.isEmpty())
            return {};
        if (wanted != picture.size())
            picture = picture.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return picture;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device()->devicePixelRatioF();
        QPixmap picture = scaledPixmap(rect.size() * scale, mode, state, scale);
        picture.setDevicePixelRatio(scale);
        painter->drawPixmap(rect.topLeft(), picture);
    }

private:
    QImage imageFor(QIcon::Mode mode) {
        if (mode != QIcon::Disabled)
            return m_normal;
        if (m_disabled.isNull()) {
            // No twin of its own: greyed as Qt greys any icon.
            QStyleOption option;
            option.palette = QApplication::palette();
            m_disabled = QApplication::style()
                             ->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(m_normal), &option)
                             .toImage();
        }
        return m_disabled;
    }

    QImage m_normal;
    QImage m_disabled;
};

QPixmap withTransparentCorner(QPixmap picture) {
    if (picture.isNull() || picture.hasAlphaChannel())
        return picture;
    const QColor corner = picture.toImage().pixelColor(0, picture.height() - 1);
    picture.setMask(picture.createMaskFromColor(corner, Qt::MaskInColor));
    return picture;
}

} // namespace

QPixmap readPicture(const QString& pictureFile) {
    QImageReader reader(pictureFile, QFileInfo(pictureFile).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon glyphIcon(const QString& pictureFile) {
    const QPixmap picture = withTransparentCorner(readPicture(pictureFile));
    if (picture.isNull())
        return {};
    const QImage image = picture.toImage();
    if (image.width() == 2 * image.height()) {
        const int side = image.height();
        return QIcon(new GlyphIconEngine(image.copy(0, 0, side, side), image.copy(side, 0, side, side)));
    }
    return QIcon(new GlyphIconEngine(image, QImage()));
}
