#pragma once

#include <QTreeWidget>

// A tree of text nodes. The invokable methods reach a node by its absolute index, counted depth first
// over the whole tree (each node before its children, siblings in order); an index out of range reads
// as empty and sets nothing.
class TTreeView : public QTreeWidget {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
    // The node collection, an object as tree views in language files written by other programs have it, not a
    // string list: a pass that looks for a string-list property "Items" finds it and passes it over.
    Q_PROPERTY(QObject* Items READ nodes)
public:
    explicit TTreeView(QWidget* parent = nullptr);

    // Adds a node at the end of parent's children (nullptr: a root node) and returns it.
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text);
    QObject* nodes() { return this; }

    Q_INVOKABLE int nodeCount() const;
    Q_INVOKABLE QString nodeText(int index) const;
    Q_INVOKABLE void setNodeText(int index, const QString& text);

private:
    QTreeWidgetItem* nodeAt(int index) const;
};
