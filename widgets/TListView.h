#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QTreeWidget;

// A report-style list view: columns with captions, and items, each with a caption and sub-items (a list
// of texts shown in the columns after the first). It starts with no columns. The invokable methods are
// how a translation pass reaches the texts; an index out of range reads as empty and sets nothing.
class TListView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TListView(QWidget* parent = nullptr);

    // Both return the new index.
    int addColumn(const QString& caption);
    int addItem(const QString& caption, const QStringList& subItems = {});

    Q_INVOKABLE int columnCount() const { return static_cast<int>(m_columns.size()); }
    Q_INVOKABLE QString columnCaption(int index) const { return m_columns.value(index); }
    Q_INVOKABLE void setColumnCaption(int index, const QString& caption);

    Q_INVOKABLE int itemCount() const { return static_cast<int>(m_items.size()); }
    Q_INVOKABLE QString itemCaption(int index) const;
    Q_INVOKABLE void setItemCaption(int index, const QString& caption);

    Q_INVOKABLE int subItemCount(int item) const;
    Q_INVOKABLE QString subItem(int item, int index) const;
    Q_INVOKABLE void setSubItem(int item, int index, const QString& text);

private:
    struct Item {
        QString caption;
        QStringList subItems;
    };
    void showItem(int index);

    QTreeWidget* m_view;
    QStringList m_columns;
    QList<Item> m_items;
};
