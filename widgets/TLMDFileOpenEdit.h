#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A path field with a browse button at its right end that opens a file dialog. Filter holds the
// entries as "Description|patterns|Description|patterns", turned into Qt's form when browsing.
class TLMDFileOpenEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Filename READ text WRITE setText)
    Q_PROPERTY(QString Filter READ filter WRITE setFilter)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TLMDFileOpenEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter) { m_filter = filter; }
    void setButtonWidth(int width);

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* browseButton() const { return m_button; }

    // "A (*.*)|*.*|B (*.bat; *.exe)|*.bat;*.exe" as Qt's "A (*.*) (*);;B (*.bat; *.exe) (*.bat *.exe)": each
    // entry's caption as given, then its patterns in Qt's form in the last parentheses, where Qt reads them;
    // the browse dialog shows the captions only. "*.*" matches every file, as on Windows.
    static QString qtFilter(const QString& filter);

private:
    void browse();

    QLineEdit* m_edit;
    QToolButton* m_button;
    QString m_filter;
};
