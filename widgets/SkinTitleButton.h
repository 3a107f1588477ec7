#pragma once

#include <QAbstractButton>

// A 19 x 19 button of the skin frame's title bar, drawn in the frame's dark blue look with a white
// glyph; it looks lighter under the pointer and sunken while pressed. It never takes the focus, so
// the window's Tab order does not see it.
class SkinTitleButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { ControlBox, Close, Minimise };
    static constexpr int side = 19;

    SkinTitleButton(Kind kind, QWidget* parent);
    Kind kind() const { return m_kind; }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void drawGlyph(QPainter& painter, const QPoint& origin) const;

    Kind m_kind;
    bool m_hovered = false;
};
