#include "widgets/TComboBox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>

namespace {

// Draws the list's rows as item views do, each as high as the box's item height.
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    explicit ItemHeightDelegate(TComboBox* box)
        : QStyledItemDelegate(box)
        , m_box(box) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_box->itemHeight() > 0)
            size.setHeight(m_box->itemHeight());
        return size;
    }

private:
    const TComboBox* m_box;
};

} // namespace

TComboBox::TComboBox(QWidget* parent)
    : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    // Completion is done here, so that the change event sees the completed text.
    setCompleter(nullptr);
    // Only the user's own edits and picks count as changes; setText from code raises nothing.
    connect(lineEdit(), &QLineEdit::textEdited, this, &TComboBox::OnChange);
    connect(this, &QComboBox::activated, this, [this] {
        if (!m_ignoreActivation)
            Q_EMIT OnChange();
    });
}

void TComboBox::keyPressEvent(QKeyEvent* event) {
    // Enter makes Qt pick the item that matches the text; that is not a change the user made.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QScopedValueRollback ignoring(m_ignoreActivation, true);
        QComboBox::keyPressEvent(event);
        return;
    }
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && event->key() == Qt::Key_Backspace && lineEdit()->text().isEmpty()) {
        Q_EMIT OnChange(); // nothing to remove, yet it counts as a change
        event->accept();
        return;
    }
    if (plain && !event->text().isEmpty() && event->text().front().isPrint()) {
        typeText(event->text());
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TComboBox::inputMethodEvent(QInputMethodEvent* event) {
    // A composed character (a dead key, an input method) is typed like any other once it is committed.
    if (event->preeditString().isEmpty() && event->replacementLength() == 0 && !event->commitString().isEmpty()) {
        typeText(event->commitString());
        event->accept();
        return;
    }
    QComboBox::inputMethodEvent(event);
}

void TComboBox::focusOutEvent(QFocusEvent* event) {
    // Leaving the box makes Qt pick the item that matches the text, which is no change either.
    const QScopedValueRollback ignoring(m_ignoreActivation, true);
    QComboBox::focusOutEvent(event);
}

void TComboBox::typeText(const QString& text) {
    // The character goes where the caret is, in place of the selection, as in any edit.
    QLineEdit* edit = lineEdit();
    const QString current = edit->text();
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int end = edit->hasSelectedText() ? edit->selectionEnd() : start;
    const QString meant = current.left(start) + text;
    const QString after = current.mid(end);
    // Only typing at the end completes: a name that goes on after the caret is being edited, not begun.
    if (after.isEmpty()) {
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
    }
    edit->setText(meant + after);
    edit->setCursorPosition(static_cast<int>(meant.size()));
    Q_EMIT OnChange();
}

void TComboBox::setItemHeight(int height) {
    if (height == m_itemHeight)
        return;
    m_itemHeight = height;
    // The style's own delegate sizes rows from the font; this one keeps them to the item height.
    if (dynamic_cast<ItemHeightDelegate*>(itemDelegate()) == nullptr)
        setItemDelegate(new ItemHeightDelegate(this));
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
