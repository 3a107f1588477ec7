/*
 * Keeps the column captions and the items in its own lists and mirrors them into a QTreeWidget it
 * owns, which fills the whole widget. The stored lists are what the getters read. Each change to
 * an item is followed by showItem, which rewrites that row's texts from the stored item. Each
 * change to a column rewrites all header labels. Indices from outside are range-checked before
 * anything is written.
 */
#include "widgets/TListView.h"

#include <QTreeWidget>
#include <QVBoxLayout>

TListView::TListView(QWidget* parent)
    : QWidget(parent)
    , m_view(new QTreeWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setRootIsDecorated(false);
    m_view->setColumnCount(0);
}

int TListView::addColumn(const QString& caption) {
    m_columns.append(caption);
    // setHeaderLabels also sets the column count to the list's length, so the whole list is passed
    // again each time.
    m_view->setHeaderLabels(m_columns);
    return columnCount() - 1;
}

void TListView::setColumnCaption(int index, const QString& caption) {
    if (index < 0 || index >= columnCount())
        return;
    m_columns[index] = caption;
    m_view->setHeaderLabels(m_columns);
}

int TListView::addItem(const QString& caption, const QStringList& subItems) {
    m_items.append({caption, subItems});
    // The row is added empty so that showItem, which looks the row up by index, finds it; showItem
    // then fills it in.
    m_view->addTopLevelItem(new QTreeWidgetItem);
    showItem(itemCount() - 1);
    return itemCount() - 1;
}

QString TListView::itemCaption(int index) const {
    return index >= 0 && index < itemCount() ? m_items.at(index).caption : QString();
}

void TListView::setItemCaption(int index, const QString& caption) {
    if (index < 0 || index >= itemCount())
        return;
    m_items[index].caption = caption;
    showItem(index);
}

int TListView::subItemCount(int item) const {
    return item >= 0 && item < itemCount() ? static_cast<int>(m_items.at(item).subItems.size()) : 0;
}

QString TListView::subItem(int item, int index) const {
    // QStringList::value gives an empty string for a sub-item index out of range.
    return item >= 0 && item < itemCount() ? m_items.at(item).subItems.value(index) : QString();
}

void TListView::setSubItem(int item, int index, const QString& text) {
    // subItemCount is 0 for an item out of range, so this one check covers both indices.
    if (index < 0 || index >= subItemCount(item))
        return;
    m_items[item].subItems[index] = text;
    showItem(item);
}

void TListView::showItem(int index) {
    QTreeWidgetItem* row = m_view->topLevelItem(index);
    const Item& item = m_items.at(index);
    row->setText(0, item.caption);
    // Sub-item i goes to column i + 1, after the caption in column 0.
    for (int column = 0; column < item.subItems.size(); ++column)
        row->setText(column + 1, item.subItems.at(column));
}
