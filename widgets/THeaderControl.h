#pragma once

#include <QHeaderView>

class QStandardItemModel;

// A row of header sections with texts. The invokable methods are how a translation pass reaches the
// texts; an index out of range reads as empty and sets nothing.
class THeaderControl : public QHeaderView {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit THeaderControl(QWidget* parent = nullptr);

    // Returns the new section's index.
    int addSection(const QString& text);

    Q_INVOKABLE int sectionCount() const;
    Q_INVOKABLE QString sectionText(int index) const;
    Q_INVOKABLE void setSectionText(int index, const QString& text);

private:
    QStandardItemModel* m_sections;
};
