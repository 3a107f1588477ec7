/*
 * A one-pixel coloured frame that takes no mouse or focus.
 */
#include "widgets/SkinBorder.h"

#include <QPainter>

SkinBorder::SkinBorder(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void SkinBorder::setColor(const QColor& color) {
    m_color = color;
    update();
}

void SkinBorder::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(m_color);
    // Shrinks by one so the right and bottom lines fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
