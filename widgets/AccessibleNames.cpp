#include "widgets/AccessibleNames.h"

#include <QAbstractButton>
#include <QEvent>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

namespace {

// A caption as it reads: "&&" is an ampersand, any other "&" only marks the access key.
QString withoutAccessKeyMark(const QString& caption) {
    QString text;
    text.reserve(caption.size());
    for (qsizetype index = 0; index < caption.size(); ++index) {
        if (caption.at(index) == u'&') {
            ++index;
            if (index == caption.size())
                break;
        }
        text.append(caption.at(index));
    }
    return text;
}

QString textProperty(const QWidget* control, const char* name) {
    const QVariant value = control->property(name);
    return value.isValid() ? value.toString() : QString();
}

} // namespace

AccessibleNames::AccessibleNames(QObject* parent)
    : QObject(parent) {}

void AccessibleNames::add(QWidget* control, const QString& ownName) {
    add(control, ownName.isEmpty() ? OwnName() : OwnName([ownName] { return ownName; }));
}

void AccessibleNames::add(QWidget* control, const OwnName& ownName) {
    m_ownNames.insert(control, ownName);
    control->installEventFilter(this);
    connect(control, &QObject::destroyed, this, [this, control] { m_ownNames.remove(control); });
    rename(control);
}

QString AccessibleNames::nameOf(const QWidget* control, const QString& ownName) {
    // Labels show an "&" as it is; buttons and pages take it as the access key's mark.
    const QString caption = textProperty(control, "Caption");
    if (!caption.isEmpty())
        return control->inherits("QLabel") ? caption : withoutAccessKeyMark(caption);
    QString hint = textProperty(control, "Hint");
    if (!hint.isEmpty())
        return hint;
    return ownName;
}

void AccessibleNames::refresh() {
    for (auto it = m_ownNames.cbegin(); it != m_ownNames.cend(); ++it)
        rename(it.key());
}

void AccessibleNames::rename(QWidget* control) {
    const OwnName& ownName = m_ownNames.value(control);
    const QString name = nameOf(control, ownName ? ownName() : QString());
    for (QWidget* widget = control; widget != nullptr; widget = widget->focusProxy()) {
        if (widget->accessibleName() != name)
            widget->setAccessibleName(name);
    }
}

bool AccessibleNames::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTipChange && watched->isWidgetType() &&
        m_ownNames.contains(static_cast<QWidget*>(watched)))
        rename(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}
