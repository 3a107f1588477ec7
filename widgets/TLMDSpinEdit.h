#pragma once

#include <QSpinBox>

// An integer spin edit with a range and a suffix; the value never includes the suffix.
//
// Unlike QSpinBox, any integer may be typed: a number outside the range stays in the field while the
// user types and is pulled to the nearer end of the range when the edit loses the focus or Enter is
// pressed. An emptied field counts as 0, pulled into the range the same way. While the field holds such
// a number, value() already reads the number it will become. Letters are refused. Steps (arrows, Up and
// Down, the wheel: 1; Page Up and Page Down: 10) stop at the ends and never wrap.
class TLMDSpinEdit : public QSpinBox {
    Q_OBJECT
    Q_PROPERTY(int MinValue READ minimum WRITE setMinimum)
    Q_PROPERTY(int MaxValue READ maximum WRITE setMaximum)
    Q_PROPERTY(int Value READ value WRITE setValue)
    Q_PROPERTY(QString Suffix READ suffix WRITE setSuffix)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TLMDSpinEdit(QWidget* parent = nullptr);

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString numberPart(const QString& text) const;
    int clamped(qint64 number) const;

    // Set when a mouse press gave the focus: the release that follows selects the number, unless the
    // user dragged a selection of their own.
    bool m_selectOnRelease = false;
};
