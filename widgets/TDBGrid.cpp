/*
 * Keeps the grid's column titles as horizontal header data of its own item model, which the view
 * displays.
 */
#include "widgets/TDBGrid.h"

#include <QStandardItemModel>

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent)
    , m_data(new QStandardItemModel(this)) {
    setModel(m_data);
}

int TDBGrid::addColumn(const QString& title) {
    const int index = gridColumnCount();
    // Grows the model by exactly one column; its title is set after the column exists.
    m_data->setColumnCount(index + 1);
    m_data->setHeaderData(index, Qt::Horizontal, title);
    return index;
}

int TDBGrid::gridColumnCount() const {
    return m_data->columnCount();
}

QString TDBGrid::gridColumnTitle(int index) const {
    return index >= 0 && index < gridColumnCount() ? m_data->headerData(index, Qt::Horizontal).toString() : QString();
}

void TDBGrid::setGridColumnTitle(int index, const QString& title) {
    if (index >= 0 && index < gridColumnCount())
        m_data->setHeaderData(index, Qt::Horizontal, title);
}
