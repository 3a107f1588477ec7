#include "lang/SMLPublic.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>

namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters fold: other bytes of a UTF-8 name must match exactly.
bool equalIgnoringAsciiCase(const QByteArray& a, const char* b) {
    const qsizetype length = qstrlen(b);
    if (a.size() != length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (asciiLower(a.at(i)) != asciiLower(b[i]))
            return false;
    }
    return true;
}

} // namespace

QMetaProperty FindProperty(const QObject* component, const QString& name) {
    if (!component)
        return {};
    const QMetaObject* meta = component->metaObject();
    const QByteArray wanted = name.toUtf8();
    const int exact = meta->indexOfProperty(wanted.constData());
    if (exact >= 0)
        return meta->property(exact);
    // Inherited properties come first in the index range, so searching downwards prefers the most derived.
    for (int index = meta->propertyCount() - 1; index >= 0; --index) {
        const QMetaProperty property = meta->property(index);
        if (equalIgnoringAsciiCase(wanted, property.name()))
            return property;
    }
    return {};
}

bool HasProperty(const QObject* component, const QString& name) {
    return FindProperty(component, name).isValid();
}
