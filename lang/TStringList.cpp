/*
 * Holds the text lines and sends every edit through changed(), which calls the handler at once
 * outside a batch and, inside one, only marks the batch as edited so that endUpdate notifies once.
 */
#include "lang/TStringList.h"

void TStringList::append(const QString& line) {
    m_lines.append(line);
    changed();
}

void TStringList::insert(qsizetype index, const QString& line) {
    m_lines.insert(index, line);
    changed();
}

void TStringList::replace(qsizetype index, const QString& line) {
    m_lines.replace(index, line);
    changed();
}

void TStringList::removeAt(qsizetype index) {
    m_lines.removeAt(index);
    changed();
}

void TStringList::clear() {
    // Clearing an already empty list is no change, so no notification is raised.
    if (m_lines.isEmpty())
        return;
    m_lines.clear();
    changed();
}

void TStringList::assign(const QStringList& lines) {
    beginUpdate();
    m_lines = lines;
    // Marked as edited whatever the new lines are, so endUpdate notifies even when they equal the
    // old ones.
    m_editedInBatch = true;
    endUpdate();
}

void TStringList::endUpdate() {
    // An endUpdate without a matching beginUpdate is ignored. With two beginUpdate calls, an
    // append and then two endUpdate calls, the handler is called only at the second endUpdate.
    if (m_updateDepth == 0 || --m_updateDepth > 0 || !m_editedInBatch)
        return;
    m_editedInBatch = false;
    changed();
}

void TStringList::changed() {
    if (m_updateDepth > 0) {
        m_editedInBatch = true;
        return;
    }
    if (m_onChange)
        m_onChange(this);
}
