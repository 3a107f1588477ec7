/*
 * Applies the full-stop rule to the text an error box shows.
 */
#include "platform/MessagePresenter.h"

#include <QString>

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}
