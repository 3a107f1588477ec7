#include "widgets/TComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>

TComboBox::TComboBox(QWidget* parent)
    : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    // Completion is done here, so that the change event sees the completed text.
    setCompleter(nullptr);
    lineEdit()->installEventFilter(this);
    // Only the user's own edits and picks count as changes; setText from code raises nothing.
    connect(lineEdit(), &QLineEdit::textEdited, this, &TComboBox::OnChange);
    connect(this, &QComboBox::activated, this, [this] {
        if (!m_ignoreActivation)
            Q_EMIT OnChange();
    });
}

bool TComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != lineEdit())
        return QComboBox::eventFilter(watched, event);
    // Leaving the box or pressing Enter makes Qt pick the item that matches the text; that is not a
    // change the user made, so it must not count as one.
    const bool entering =
        event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                              static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    if (event->type() == QEvent::FocusOut || entering) {
        const QScopedValueRollback ignoring(m_ignoreActivation, true);
        return static_cast<QObject*>(lineEdit())->event(event);
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (key->key() == Qt::Key_Backspace && lineEdit()->text().isEmpty()) {
            Q_EMIT OnChange(); // nothing to remove, yet it counts as a change
            return true;
        }
        if (plain && !key->text().isEmpty() && key->text().at(0).isPrint()) {
            typeCharacter(key->text());
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TComboBox::typeCharacter(const QString& character) {
    QLineEdit* edit = lineEdit();
    const QString meant =
        (edit->hasSelectedText() ? edit->text().left(edit->selectionStart()) : edit->text()) + character;
    for (int index = 0; index < count(); ++index) {
        const QString item = itemText(index);
        if (!item.startsWith(meant, Qt::CaseInsensitive))
            continue;
        const bool alreadyCurrent = currentIndex() == index;
        setCurrentIndex(index);
        edit->setText(meant + item.mid(meant.size()));
        edit->setSelection(static_cast<int>(meant.size()), static_cast<int>(item.size() - meant.size()));
        if (!alreadyCurrent)
            Q_EMIT OnChange();
        return;
    }
    edit->setText(meant);
    Q_EMIT OnChange();
}

void TComboBox::setText(const QString& text) {
    setEditText(text);
}

QStringList TComboBox::items() const {
    QStringList list;
    list.reserve(count());
    for (int index = 0; index < count(); ++index)
        list.append(itemText(index));
    return list;
}

void TComboBox::setItems(const QStringList& items) {
    const QString text = currentText();
    clear();
    addItems(items);
    // Filling the list selects no item (Qt would make the first one current) and keeps the text.
    setCurrentIndex(-1);
    setEditText(text);
}
