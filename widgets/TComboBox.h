#pragma once

#include <QComboBox>

// An editable drop-down box whose typing completes from the list. The user's own changes raise OnChange
// once each: picking an item (mouse or arrow keys), typing a character, backspace (even in an empty
// box), delete, cut and paste. Setting the text from the program raises nothing, and neither does
// Return or leaving the box.
//
// A typed character goes where the caret is, in place of the selected text. Typing at the end of the text
// completes from the first item that starts with what the user means (the text before the caret or the
// selection, followed by the character; letter case ignored): the rest of that item is shown selected and
// the item becomes the current one; a completion to the item that was already current raises no change.
//
// Keys reach the box itself, the focus widget (its line edit has the box as focus proxy), and Qt hands
// them on to the line edit directly, past any event filter: so they are handled here, in the box's own
// key and input method handlers.
class TComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString Text READ currentText WRITE setText)
    Q_PROPERTY(QStringList Items READ items WRITE setItems)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
    Q_PROPERTY(int ItemHeight READ itemHeight WRITE setItemHeight)
public:
    explicit TComboBox(QWidget* parent = nullptr);
    // The height of each row of the dropped-down list, in pixels; 0 (the start) leaves it to the style.
    int itemHeight() const { return m_itemHeight; }
    void setItemHeight(int height);
    void setText(const QString& text);
    QStringList items() const;
    void setItems(const QStringList& items);
Q_SIGNALS:
    void OnChange();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void typeText(const QString& text);

    bool m_ignoreActivation = false;
    int m_itemHeight = 0;
};
