#include "widgets/TLMDFileOpenEdit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TLMDFileOpenEdit::TLMDFileOpenEdit(QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    m_button->setText(QStringLiteral("..."));
    m_button->setFocusPolicy(Qt::NoFocus);
    setButtonWidth(18);
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, &TLMDFileOpenEdit::browse);
}

QString TLMDFileOpenEdit::text() const {
    return m_edit->text();
}

void TLMDFileOpenEdit::setText(const QString& text) {
    m_edit->setText(text);
}

void TLMDFileOpenEdit::setButtonWidth(int width) {
    m_button->setFixedWidth(width);
}

QString TLMDFileOpenEdit::qtFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    for (qsizetype index = 0; index + 1 < parts.size(); index += 2) {
        QString description = parts.at(index).trimmed();
        // Qt reads the patterns from the description's last parentheses, so they must be Qt's.
        if (description.endsWith(u')') && description.contains(u'('))
            description = description.left(description.lastIndexOf(u'(')).trimmed();
        QString patterns = parts.at(index + 1);
        patterns.replace(u';', u' ');
        entries.append(description + QStringLiteral(" (") + patterns.simplified() + u')');
    }
    return entries.join(QStringLiteral(";;"));
}

void TLMDFileOpenEdit::browse() {
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), m_edit->text(), qtFilter(m_filter));
    if (!chosen.isEmpty())
        m_edit->setText(QDir::toNativeSeparators(chosen));
}
