#pragma once

#include <QMetaProperty>

class QObject;
class QString;

// True when the component's class or one of its base classes declares a property of that name, the
// names compared ignoring the case of ASCII letters. The property's type plays no part.
bool HasProperty(const QObject* component, const QString& name);

// The property that HasProperty finds: the exact spelling first, else the most derived class's property
// whose name differs only in ASCII case (so "Text" on an edit is TEdit's own property in widgets/Controls.h, not Qt's
// "text"). Invalid when there is none.
QMetaProperty FindProperty(const QObject* component, const QString& name);
