#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The way to a server through OpenSSH: "[USER@]HOST[:PORT]" names the far computer's SSH server, and the
// connection to the Tarnveil server is made from there to its own loopback ("ssh -W 127.0.0.1:38100"), so the
// server can stay on loopback and only people who may log in can command it. ssh runs with the user's own
// keys, known hosts and configuration, in batch mode: it never waits for a password or a question.
struct SshRoute {
    QString user; // empty: ssh's own choice (the configuration's, else the local user's)
    QString host;
    int port = 0; // 0: ssh's own choice (the configuration's, else 22)

    bool operator==(const SshRoute&) const = default;

    // Throws Exception for what is not a user, host and port, among them anything ssh could read as an option.
    static SshRoute parse(QStringView text);

    // The arguments of ssh for a connection to the Tarnveil server on serverPort of the far computer's loopback.
    QStringList arguments(quint16 serverPort, int connectTimeoutSeconds) const;

    // What ssh said on its error output when it failed (exit 255), as one line for the output.
    static QString failure(const QString& sshErrors);
};
