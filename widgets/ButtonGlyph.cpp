#include "widgets/ButtonGlyph.h"

#include <QBitmap>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

namespace {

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
    QIcon icon;
    if (picture.width() == 2 * picture.height()) {
        const int side = picture.height();
        icon.addPixmap(picture.copy(0, 0, side, side), QIcon::Normal);
        icon.addPixmap(picture.copy(side, 0, side, side), QIcon::Disabled);
    } else {
        icon.addPixmap(picture, QIcon::Normal);
    }
    return icon;
}
