#include "lang/SMLPublic.h"

#include <QByteArray>
#include <QHash>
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

namespace {

int findPropertyIndex(const QMetaObject* meta, const QString& name) {
    const QByteArray wanted = name.toUtf8();
    const int exact = meta->indexOfProperty(wanted.constData());
    if (exact >= 0)
        return exact;
    // Inherited properties come first in the index range, so searching downwards prefers the most derived.
    for (int index = meta->propertyCount() - 1; index >= 0; --index) {
        if (equalIgnoringAsciiCase(wanted, meta->property(index).name()))
            return index;
    }
    return -1;
}

} // namespace

QMetaProperty FindProperty(const QObject* component, const QString& name) {
    if (!component)
        return {};
    // A translation pass asks every component for every listed property, and most have few of them: the
    // answer for a class and a name never changes, so each is searched for once. Language components live in
    // the window's thread; the cache is that thread's.
    thread_local QHash<const QMetaObject*, QHash<QString, int>> indexes;
    const QMetaObject* meta = component->metaObject();
    QHash<QString, int>& ofClass = indexes[meta];
    auto found = ofClass.constFind(name);
    if (found == ofClass.cend())
        found = ofClass.insert(name, findPropertyIndex(meta, name));
    return found.value() >= 0 ? meta->property(found.value()) : QMetaProperty();
}

bool HasProperty(const QObject* component, const QString& name) {
    return FindProperty(component, name).isValid();
}
