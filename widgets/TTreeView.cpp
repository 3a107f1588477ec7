/*
 * Maps the absolute depth-first index onto the QTreeWidget's items by walking the tree on each
 * call. nodeAt skips whole root subtrees by their size, then nodeInSubtree descends the same way.
 * Sizes are recounted every time and nothing is cached, so nodes added through either addNode or
 * QTreeWidget directly count at once.
 */
#include "widgets/TTreeView.h"

namespace {

// Counts the node and all its descendants, recursively.
int subtreeSize(const QTreeWidgetItem* node) {
    int size = 1;
    for (int child = 0; child < node->childCount(); ++child)
        size += subtreeSize(node->child(child));
    return size;
}

// The node at depth-first offset `index` within node's subtree (0 is node itself), or nullptr.
QTreeWidgetItem* nodeInSubtree(QTreeWidgetItem* node, int index) {
    if (index == 0)
        return node;
    --index;
    for (int child = 0; child < node->childCount(); ++child) {
        QTreeWidgetItem* next = node->child(child);
        const int size = subtreeSize(next);
        // With tree A(B, C(D)), E and index 3: A's size is 4, so nodeInSubtree(A, 3) drops to 2,
        // passes B (size 1) to 1, and C (size 2) holds it, giving C's offset 0 under it, which is
        // D.
        if (index < size)
            return nodeInSubtree(next, index);
        index -= size;
    }
    return nullptr;
}

} // namespace

TTreeView::TTreeView(QWidget* parent)
    : QTreeWidget(parent) {
    // One column, header hidden: nodeText and setNodeText use column 0.
    setHeaderHidden(true);
    setColumnCount(1);
}

QTreeWidgetItem* TTreeView::addNode(QTreeWidgetItem* parent, const QString& text) {
    auto* node = new QTreeWidgetItem(QStringList{text});
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

int TTreeView::nodeCount() const {
    int count = 0;
    for (int root = 0; root < topLevelItemCount(); ++root)
        count += subtreeSize(topLevelItem(root));
    return count;
}

QTreeWidgetItem* TTreeView::nodeAt(int index) const {
    // A negative index would otherwise be taken as offset 0 of the first root.
    if (index < 0)
        return nullptr;
    for (int root = 0; root < topLevelItemCount(); ++root) {
        QTreeWidgetItem* node = topLevelItem(root);
        const int size = subtreeSize(node);
        if (index < size)
            return nodeInSubtree(node, index);
        index -= size;
    }
    return nullptr;
}

QString TTreeView::nodeText(int index) const {
    const QTreeWidgetItem* node = nodeAt(index);
    return node ? node->text(0) : QString();
}

void TTreeView::setNodeText(int index, const QString& text) {
    if (QTreeWidgetItem* node = nodeAt(index))
        node->setText(0, text);
}
