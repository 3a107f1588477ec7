#pragma once

#include <QSpinBox>

// An integer spin edit with a range and a suffix; the value never includes the suffix.
class TLMDSpinEdit : public QSpinBox {
    Q_OBJECT
    Q_PROPERTY(int MinValue READ minimum WRITE setMinimum)
    Q_PROPERTY(int MaxValue READ maximum WRITE setMaximum)
    Q_PROPERTY(int Value READ value WRITE setValue)
    Q_PROPERTY(QString Suffix READ suffix WRITE setSuffix)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TLMDSpinEdit(QWidget* parent = nullptr);
};
