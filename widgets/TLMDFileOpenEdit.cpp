/*
 * Combines a line edit and a fixed-width button in a marginless row; the button opens a file
 * dialog built from Filter and the current path, and an accepted choice replaces the text.
 */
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
    // Focus given to the widget goes to the edit, the only part that takes it.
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
    // Descriptions and patterns alternate, so entries are read in pairs; a trailing description
    // without patterns is dropped, and "Text|*.txt; *.md" becomes "Text (*.txt *.md)".
    for (qsizetype index = 0; index + 1 < parts.size(); index += 2) {
        QStringList patterns = parts.at(index + 1).split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
        }
        entries.append(parts.at(index).trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return entries.join(QStringLiteral(";;"));
}

void TLMDFileOpenEdit::browse() {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(qtFilter(m_filter));
    const QFileInfo current(m_edit->text());
    if (!m_edit->text().isEmpty()) {
        // The dialog opens in the current file's folder with that file selected; a relative path
        // is resolved against the working directory.
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_edit->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}
