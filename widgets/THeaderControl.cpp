/*
 * Holds the header's sections as columns of a private item model, so each section's text is the
 * model's horizontal header data.
 */
#include "widgets/THeaderControl.h"

#include <QStandardItemModel>

THeaderControl::THeaderControl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_sections(new QStandardItemModel(this)) {
    setModel(m_sections);
}

int THeaderControl::addSection(const QString& text) {
    const int index = sectionCount();
    // The section must exist before its text can be stored; the new index equals the old count.
    m_sections->setColumnCount(index + 1);
    m_sections->setHeaderData(index, Qt::Horizontal, text);
    return index;
}

int THeaderControl::sectionCount() const {
    return m_sections->columnCount();
}

QString THeaderControl::sectionText(int index) const {
    return index >= 0 && index < sectionCount() ? m_sections->headerData(index, Qt::Horizontal).toString() : QString();
}

void THeaderControl::setSectionText(int index, const QString& text) {
    if (index >= 0 && index < sectionCount())
        m_sections->setHeaderData(index, Qt::Horizontal, text);
}
