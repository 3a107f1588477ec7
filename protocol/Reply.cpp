#include "protocol/Reply.h"

#include <QStringTokenizer>

namespace Commands {

namespace {

constexpr QStringView refusalPrefix = u"Error: ";
// Long enough to recognise an item in a reply, short enough to keep the reply on one line.
constexpr qsizetype quotedItemLength = 40;

} // namespace

QString refusal(const QString& what) {
    return refusalPrefix.toString() + what;
}

bool isRefusal(QStringView reply) {
    // Without its blank: a reply is a refusal by the word and its colon.
    return reply.startsWith(refusalPrefix.chopped(1));
}

bool holdsRefusal(QStringView answer) {
    for (const QStringView line : qTokenize(answer, u'\n')) {
        if (isRefusal(line))
            return true;
    }
    return false;
}

QString quotedItem(const QString& item) {
    QString text = item.left(quotedItemLength);
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    }
    if (item.size() > quotedItemLength)
        text += QStringLiteral("...");
    return u'"' + text + u'"';
}

} // namespace Commands
