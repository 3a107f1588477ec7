#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// Keeps the names that screen readers read for a window's controls (QWidget::accessibleName): a control's
// caption without its access-key "&", else its hint, else a name of the window's own. Captions and hints are
// read through the properties that language files reach ("Caption", "Hint"), so the names follow the language.
// A hint that changes renames its control at once; after a caption changed (a translation pass), refresh().
// A control that hands its focus to an inner widget (a path field's line edit) gets the name there too, where
// the screen reader looks when the focus arrives.
class AccessibleNames : public QObject {
    Q_OBJECT
public:
    using OwnName = std::function<QString()>;

    explicit AccessibleNames(QObject* parent = nullptr);

    // Names control from now on; ownName, when given, is used while it has neither caption nor hint.
    void add(QWidget* control, const QString& ownName = {});
    void add(QWidget* control, const OwnName& ownName);

    // The name the rule gives control now.
    static QString nameOf(const QWidget* control, const QString& ownName);

public Q_SLOTS:
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rename(QWidget* control);

    QHash<QWidget*, OwnName> m_ownNames;
};
