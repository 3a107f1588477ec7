#include "widgets/ButtonGlyph.h"

#include <QBitmap>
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

QIcon glyphIcon(const QString& pictureFile) {
    const QPixmap picture = withTransparentCorner(QPixmap(pictureFile));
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
