#pragma once

#include <QTableView>

class QStandardItemModel;

// A data grid; only its columns' title captions matter here. The invokable methods are how a
// translation pass reaches them; an index out of range reads as empty and sets nothing.
class TDBGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    // Returns the new column's index.
    int addColumn(const QString& title);

    Q_INVOKABLE int gridColumnCount() const;
    Q_INVOKABLE QString gridColumnTitle(int index) const;
    Q_INVOKABLE void setGridColumnTitle(int index, const QString& title);

private:
    QStandardItemModel* m_data;
};
