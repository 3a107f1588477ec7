#pragma once

#include <QList>

class QObject;

// A form, frame or data module: it owns components and keeps them in the order they were added to it.
// Code that walks a form's components (the translation pass) walks this list, not QObject::children(),
// which also holds Qt's internal objects and keeps no reliable order of creation.
class ComponentOwner {
public:
    virtual ~ComponentOwner() = default;
    const QList<QObject*>& components() const { return m_components; }
    void addComponent(QObject* component) { m_components.append(component); }

private:
    QList<QObject*> m_components;
};
