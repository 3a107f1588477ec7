/*
 * Paints a square title-bar button from three inputs: its kind, whether the pointer hovers over it
 * and whether it is pressed. The enter and leave handlers keep the hover flag and repaint;
 * paintEvent picks the gradient colours, draws the relief and frame, then the kind's glyph.
 */
#include "widgets/SkinTitleButton.h"

#include <QLinearGradient>
#include <QPainter>

SkinTitleButton::SkinTitleButton(Kind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind) {
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);
}

void SkinTitleButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SkinTitleButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SkinTitleButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const bool pressed = isDown();
    // Pressed takes precedence over hover, and only the close button turns red under the pointer.
    const bool danger = m_kind == Kind::Close && m_hovered && !pressed;

    QColor top(0x4f, 0x74, 0xbc);
    QColor bottom(0x1c, 0x37, 0x74);
    if (pressed) {
        top = QColor(0x10, 0x22, 0x4c);
        bottom = QColor(0x2c, 0x4c, 0x8e);
    } else if (danger) {
        top = QColor(0xe0, 0x5a, 0x48);
        bottom = QColor(0x9a, 0x22, 0x16);
    } else if (m_hovered) {
        top = QColor(0x78, 0x9e, 0xe4);
        bottom = QColor(0x2c, 0x52, 0xa0);
    }
    QLinearGradient gradient(0, 0, 0, side);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(rect(), gradient);

    // A light inner edge on top and left (dark when pressed) gives the button its relief.
    const QColor light = pressed ? QColor(0x08, 0x14, 0x30) : QColor(0xa8, 0xc0, 0xf0);
    painter.setPen(light);
    // The inner edge lines run from pixel 1 to 17 of 19, inside the dark outline at 0 and 18.
    painter.drawLine(1, 1, side - 2, 1);
    painter.drawLine(1, 1, 1, side - 2);
    painter.setPen(QColor(0x05, 0x0e, 0x26));
    painter.drawRect(0, 0, side - 1, side - 1);

    // Offsetting the glyph by one pixel while pressed makes it seem to sink with the button.
    drawGlyph(painter, pressed ? QPoint(1, 1) : QPoint(0, 0));
}

void SkinTitleButton::drawGlyph(QPainter& painter, const QPoint& origin) const {
    // Glyphs are set pixel by pixel so that they stay sharp at this small size.
    const QColor ink = Qt::white;
    const auto dot = [&](int x, int y) { painter.fillRect(origin.x() + x, origin.y() + y, 1, 1, ink); };
    switch (m_kind) {
    case Kind::Close:
        // Two-pixel-wide diagonals, from (6,6) to (13,12) and from (13,6) to (6,12), cross in the
        // middle.
        for (int step = 0; step < 7; ++step) {
            dot(6 + step, 6 + step);
            dot(7 + step, 6 + step);
            dot(12 - step, 6 + step);
            dot(13 - step, 6 + step);
        }
        break;
    case Kind::Minimise:
        painter.fillRect(origin.x() + 5, origin.y() + 12, 8, 2, ink);
        break;
    case Kind::ControlBox:
        // A small window with a drop-down mark: this button opens the window's menu.
        painter.fillRect(origin.x() + 4, origin.y() + 5, 11, 2, ink);
        painter.setPen(ink);
        painter.drawRect(origin.x() + 4, origin.y() + 5, 10, 8);
        for (int row = 0; row < 3; ++row)
            painter.fillRect(origin.x() + 7 + row, origin.y() + 8 + row, 5 - 2 * row, 1, ink);
        break;
    }
}
