/*
 * Holds one IniDocument read at construction and answers reads from it. Writes go to the file
 * through the wrapped IniFile, and the written document then replaces the held one.
 */
#include "settings/IniSnapshot.h"

#include "platform/Errors.h"

IniSnapshot::IniSnapshot(IniFile file)
    : m_file(std::move(file))
    , m_document(m_file.read()) {}

QString IniSnapshot::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    return m_document.value(section, key).value_or(defaultValue);
}

int IniSnapshot::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return IniFile::parseInteger(readString(section, key, QString())).value_or(defaultValue);
}

void IniSnapshot::writeString(const QString& section, const QString& key, const QString& value) {
    // Parsed again only when someone else changed the file since the snapshot last saw it.
    std::optional<QByteArray> bytes = m_file.currentBytes();
    if (!bytes)
        throw m_file.refused();
    // Equal bytes mean the held document still matches the file, so it is copied without
    // reparsing. Different bytes are parsed anew, so the other program's changes are kept.
    IniDocument updated = *bytes == m_document.bytes() ? m_document : IniDocument(*m_file.m_codec, std::move(*bytes));
    updated.setValue(section, key, value);
    m_file.put(updated);
    // Reached only after put returns, so a throwing put leaves the snapshot unchanged.
    m_document = std::move(updated);
}

void IniSnapshot::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}
