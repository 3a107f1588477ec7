#pragma once

#include <QComboBox>

// An editable drop-down box whose typing completes from the list. The user's own changes raise OnChange
// once each: picking an item (mouse or arrow keys), typing a character, backspace (even in an empty
// box), delete, cut and paste. Setting the text from the program raises nothing.
//
// Typing completes from the first item that starts with what the user means (the text before the
// selection, or the whole text, followed by the character; letter case ignored): the rest of that item
// is shown selected and the item becomes the current one; a completion to the item that was already
// current raises no change.
class TComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString Text READ currentText WRITE setText)
    Q_PROPERTY(QStringList Items READ items WRITE setItems)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TComboBox(QWidget* parent = nullptr);
    void setText(const QString& text);
    QStringList items() const;
    void setItems(const QStringList& items);
Q_SIGNALS:
    void OnChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void typeCharacter(const QString& character);

    bool m_ignoreActivation = false;
};
