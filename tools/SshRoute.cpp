#include "tools/SshRoute.h"

#include "platform/Errors.h"

#include <QRegularExpression>

SshRoute SshRoute::parse(QStringView text) {
    // A user and host name of letters, digits and ".-_" (a host may be an IPv6 address in brackets); none may
    // start with "-", which ssh would take for an option.
    static const QRegularExpression form(QStringLiteral(
        "^(?:([A-Za-z0-9._][A-Za-z0-9._-]{0,63})@)?(?:([A-Za-z0-9_][A-Za-z0-9._-]{0,252})|\\[([0-9A-Fa-f:.]{2,45})\\])"
        "(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch match = form.match(text);
    const int port = match.hasMatch() && match.hasCaptured(4) ? match.captured(4).toInt() : 0;
    if (!match.hasMatch() || port > 65535 || (match.hasCaptured(4) && port == 0))
        throw Exception(QStringLiteral("--ssh: \"%1\" is not [USER@]HOST[:PORT]").arg(text));
    SshRoute route;
    route.user = match.captured(1);
    route.host = match.hasCaptured(2) ? match.captured(2) : match.captured(3);
    route.port = port;
    return route;
}

QStringList SshRoute::arguments(quint16 serverPort, int connectTimeoutSeconds) const {
    QStringList arguments{QStringLiteral("-W"), QStringLiteral("127.0.0.1:%1").arg(serverPort),
                          QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                          QStringLiteral("-o"), QStringLiteral("ConnectTimeout=%1").arg(connectTimeoutSeconds)};
    if (!user.isEmpty())
        arguments += {QStringLiteral("-l"), user};
    if (port != 0)
        arguments += {QStringLiteral("-p"), QString::number(port)};
    // Nothing after "--" is an option, whatever the name.
    arguments += {QStringLiteral("--"), host};
    return arguments;
}

QString SshRoute::failure(const QString& sshErrors) {
    QStringList lines;
    for (const QString& line : sshErrors.split(u'\n', Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        // The long warning block of a changed host key is summed up by its last line.
        if (!trimmed.isEmpty() && !trimmed.startsWith(u'@'))
            lines += trimmed;
    }
    if (sshErrors.contains(QStringLiteral("Host key verification failed")))
        return QStringLiteral("ssh: the host key does not match the one known for this host (or none is known): "
                              "Host key verification failed");
    return QStringLiteral("ssh: ") + (lines.isEmpty() ? QStringLiteral("failed") : lines.last());
}
