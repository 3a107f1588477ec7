#pragma once

#include <QColor>
#include <QWidget>

// The skin frame's border: a line around its parent, drawn above the parent's other children (the
// page control reaches the frame's edges) and letting every mouse event through to what lies below.
class SkinBorder : public QWidget {
    Q_OBJECT
public:
    explicit SkinBorder(QWidget* parent);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color = Qt::black;
};
