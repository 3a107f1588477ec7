#include "settings/IniDocument.h"

#include "platform/AnsiCodec.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringView trimmedBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

char16_t foldAscii(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

// Names are compared ignoring the case of ASCII letters only, as the profile functions do; the index
// holds them folded.
QString folded(QStringView name) {
    QString result(name.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (const QChar c : name)
        *out++ = QChar(foldAscii(c.unicode()));
    return result;
}

bool sameFoldedName(QStringView name, QStringView foldedName) {
    if (name.size() != foldedName.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (foldAscii(name[i].unicode()) != foldedName[i].unicode())
            return false;
    }
    return true;
}

// What a written name or value becomes: a NUL ends it, as it ends a line's text on reading, and every CR
// and LF is written as a blank, so that nothing written can pose as further keys or sections.
QString oneLine(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    QString result = nul < 0 ? text : text.first(nul);
    result.replace(u'\r', u' ').replace(u'\n', u' ');
    return result;
}

QString lineEnd() {
    return QStringLiteral("\r\n");
}

// A line's text as the layout rules see it; the views point into that text.
struct LineKind {
    enum Kind { Blank, Header, Key, Other };
    Kind kind = Blank;
    QStringView name;  // the section's or the key's, without blanks at its ends
    QStringView value; // the key's, without blanks at its ends
};

LineKind classify(QStringView text) {
    const QStringView line = trimmedBlanks(text);
    if (line.isEmpty())
        return {};
    const qsizetype closing = line.lastIndexOf(u']');
    if (line.startsWith(u'[') && closing > 0)
        return {LineKind::Header, trimmedBlanks(line.sliced(1, closing - 1)), {}};
    // Comments and lines without "=" are kept but are no keys.
    const qsizetype equals = line.indexOf(u'=');
    if (!line.startsWith(u';') && equals >= 0)
        return {LineKind::Key, trimmedBlanks(line.first(equals)), trimmedBlanks(line.sliced(equals + 1))};
    return {LineKind::Other, {}, {}};
}

bool isLineBreak(char byte) {
    return byte == '\r' || byte == '\n';
}

size_t keyHash(QStringView foldedName, qsizetype section) {
    return qHash(foldedName, static_cast<size_t>(section));
}

} // namespace

IniDocument::IniDocument(const AnsiCodec& codec, QByteArray bytes)
    : m_codec(&codec)
    , m_bytes(std::move(bytes))
    , m_utf16(m_bytes.startsWith("\xFF\xFE")) {
    buildIndex();
}

IniDocument::Line IniDocument::lineAt(qsizetype begin) const {
    const char* data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    const qsizetype unit = unitSize();
    // Whether a CR or LF unit starts at pos; in UTF-16LE its high byte is zero.
    const auto breakAt = [&](qsizetype pos) {
        return pos + unit <= size && isLineBreak(data[pos]) && (!m_utf16 || data[pos + 1] == 0);
    };
    qsizetype pos = begin;
    while (pos + unit <= size && !breakAt(pos))
        pos += unit;
    if (pos + unit > size)
        pos = size; // half a UTF-16 character at the very end counts as text
    Line line{begin, pos, pos};
    if (pos < size) {
        line.next = pos + unit;
        if (data[pos] == '\r' && breakAt(line.next) && data[line.next] == '\n')
            line.next += unit;
    }
    return line;
}

QString IniDocument::decode(const Line& line) const {
    const char* text = m_bytes.constData() + line.begin;
    qsizetype length = line.contentEnd - line.begin;
    if (!m_utf16) {
        if (const void* nul = std::memchr(text, 0, static_cast<size_t>(length)))
            length = static_cast<const char*>(nul) - text;
        return m_codec->decode(QByteArray::fromRawData(text, length));
    }
    QString result(length / 2, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i + 1 < length; i += 2) {
        const char16_t unit = qFromLittleEndian<char16_t>(text + i);
        if (unit == 0)
            break;
        *out++ = QChar(unit);
    }
    result.truncate(out - result.constData());
    return result;
}

QByteArray IniDocument::encode(const QString& text) const {
    if (!m_utf16)
        return m_codec->encode(text);
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

QString IniDocument::storedName(const QString& name) const {
    // In the code page, a character it lacks is stored as another ("?"), so it is looked up as that one.
    const QString line = oneLine(name);
    const QString held = m_utf16 ? line : m_codec->decode(m_codec->encode(line));
    return trimmedBlanks(held).toString();
}

bool IniDocument::endsWithLineBreak() const {
    const qsizetype size = m_bytes.size();
    if (!m_utf16)
        return size > 0 && isLineBreak(m_bytes.back());
    return size >= textStart() + 2 && size % 2 == 0 && isLineBreak(m_bytes.at(size - 2)) && m_bytes.back() == 0;
}

void IniDocument::buildIndex() {
    // Only the first section of a name counts, as with the profile functions: the lines of a later one
    // are kept but never looked at. Lines before the first section belong to none.
    qsizetype current = -1;
    for (qsizetype begin = textStart(); begin < m_bytes.size();) {
        const Line line = lineAt(begin);
        const QString text = decode(line);
        const LineKind kind = classify(text);
        if (kind.kind == LineKind::Header) {
            const QString name = folded(kind.name);
            current = m_sectionsByName.contains(name) ? -1 : m_sections.size();
            if (current >= 0)
                addSection(name, line.begin, line.next);
        } else if (current >= 0 && kind.kind != LineKind::Blank) {
            m_sections[current].insertAt = line.next;
            if (kind.kind == LineKind::Key)
                m_keys.push_back({keyHash(folded(kind.name), current), line.begin, current});
        }
        begin = line.next;
    }
    std::sort(m_keys.begin(), m_keys.end(),
              [](const Key& a, const Key& b) { return a.hash != b.hash ? a.hash < b.hash : a.line < b.line; });
}

void IniDocument::addSection(const QString& foldedName, qsizetype header, qsizetype insertAt) {
    m_sectionsByName.insert(foldedName, m_sections.size());
    m_sections.append({header, insertAt});
}

void IniDocument::addKey(QStringView name, qsizetype section, qsizetype line) {
    const Key key{keyHash(folded(name), section), line, section};
    const auto at = std::upper_bound(m_keys.begin(), m_keys.end(), key, [](const Key& a, const Key& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.line < b.line;
    });
    m_keys.insert(at, key);
}

qsizetype IniDocument::findKey(qsizetype section, QStringView foldedName) const {
    const size_t hash = keyHash(foldedName, section);
    auto it =
        std::lower_bound(m_keys.begin(), m_keys.end(), hash, [](const Key& key, size_t h) { return key.hash < h; });
    // Lines of one hash are in file order, so the first that really has the name is the first key of it.
    for (; it != m_keys.end() && it->hash == hash; ++it) {
        if (it->section != section)
            continue;
        const QString text = decode(lineAt(it->line));
        if (sameFoldedName(classify(text).name, foldedName))
            return it->line;
    }
    return -1;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const {
    const auto found = m_sectionsByName.constFind(folded(storedName(section)));
    if (found == m_sectionsByName.cend())
        return std::nullopt;
    const qsizetype line = findKey(*found, folded(storedName(key)));
    if (line < 0)
        return std::nullopt;
    const QString text = decode(lineAt(line));
    QStringView value = classify(text).value;
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.first(qMin(value.size(), maxValueLength)).toString();
}

void IniDocument::becomeUtf16() {
    // No code page uses a CR, LF or NUL byte inside a character, so the text decoded whole is the text of
    // each line decoded on its own, and every line keeps its end.
    const QString text = m_codec->decode(m_bytes);
    QByteArray bytes(2 + text.size() * 2, Qt::Uninitialized);
    bytes[0] = '\xFF';
    bytes[1] = '\xFE';
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data() + 2);
    m_bytes = std::move(bytes);
    m_utf16 = true;
    m_sectionsByName.clear();
    m_sections.clear();
    m_keys.clear();
    buildIndex();
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    // What the code page cannot hold is not written lossily: the file becomes UTF-16LE first.
    if (!m_utf16 &&
        !(m_codec->holds(oneLine(section)) && m_codec->holds(oneLine(key)) && m_codec->holds(oneLine(value))))
        becomeUtf16();
    const QString sectionName = storedName(section);
    const QString keyName = storedName(key);
    const QString text = oneLine(value);
    const QByteArray newLineEnd = encode(lineEnd());
    // Half a UTF-16 character at the end cannot stand before new lines: it goes when they are added there.
    const auto dropHalfCharacter = [this] {
        if (m_utf16 && m_bytes.size() % 2 != 0)
            splice(m_bytes.size() - 1, 1, QByteArray(), true);
    };

    const auto found = m_sectionsByName.constFind(folded(sectionName));
    if (found != m_sectionsByName.cend()) {
        const qsizetype sectionIndex = *found;
        const qsizetype keyLine = findKey(sectionIndex, folded(keyName));
        if (keyLine >= 0) {
            // The line keeps its start and its key, so the index stays as it is.
            const Line line = lineAt(keyLine);
            const QString old = decode(line);
            const QByteArray replacement = encode(classify(old).name.toString() + u'=' + text) + newLineEnd;
            splice(line.begin, line.next - line.begin, replacement, true);
            return;
        }
        if (m_sections[sectionIndex].insertAt == m_bytes.size())
            dropHalfCharacter();
        const qsizetype at = m_sections[sectionIndex].insertAt;
        // The section's last line may be the file's last, without a line end.
        QByteArray addition = at == m_bytes.size() && !endsWithLineBreak() ? newLineEnd : QByteArray();
        const qsizetype keyAt = at + addition.size();
        addition += encode(keyName + u'=' + text) + newLineEnd;
        // What starts at `at` (the next line, and this section's insertion point) moves behind the new line.
        splice(at, 0, addition, true);
        addKey(keyName, sectionIndex, keyAt);
        return;
    }

    dropHalfCharacter();
    // The file's last line is ended first, as a line of the section it belongs to: that section's insertion
    // point, right at the end, moves behind the line end, so that a key added to it later starts a line of its
    // own.
    if (m_bytes.size() > textStart() && !endsWithLineBreak())
        splice(m_bytes.size(), 0, newLineEnd, true);
    const qsizetype end = m_bytes.size();
    const qsizetype header = end;
    QByteArray addition = encode(u'[' + sectionName + u']') + newLineEnd;
    const qsizetype keyAt = end + addition.size();
    addition += encode(keyName + u'=' + text) + newLineEnd;
    // The last section's insertion point stays before the new section.
    splice(end, 0, addition, false);
    const qsizetype sectionIndex = m_sections.size();
    addSection(folded(sectionName), header, m_bytes.size());
    addKey(keyName, sectionIndex, keyAt);
}

void IniDocument::splice(qsizetype at, qsizetype removed, const QByteArray& inserted, bool moveEnd) {
    m_bytes.replace(at, removed, inserted);
    const qsizetype end = at + removed;
    const qsizetype delta = inserted.size() - removed;
    const auto move = [&](qsizetype& offset) {
        if (offset > end || (moveEnd && offset == end))
            offset += delta;
    };
    for (Section& section : m_sections) {
        move(section.header);
        move(section.insertAt);
    }
    for (Key& key : m_keys)
        move(key.line);
}
