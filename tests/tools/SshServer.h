#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// Debian's OpenSSH server on a loopback port of its own, with host and client keys made for it, and a
// client set-up that trusts it: programs started with clientEnvironment() find an "ssh" that uses that
// set-up and nothing of the machine's or the user's. Needs root for sshd (as the tests run in CI).
class SshServer {
public:
    SshServer();
    ~SshServer();

    // Empty when the server runs, else why it could not start (sshd missing, not root, ...).
    QString problem() const { return m_problem; }
    quint16 port() const { return m_port; }
    // PATH with our ssh first; trustHostKey false: the known hosts hold another key for the server.
    QProcessEnvironment clientEnvironment(bool trustHostKey = true) const;
    // That "ssh" itself, for a test that starts it: QProcess finds a program in the test's own PATH.
    QString sshProgram(bool trustHostKey = true) const;

private:
    bool run(const QString& program, const QStringList& arguments);
    void write(const QString& name, const QByteArray& content);

    QTemporaryDir m_dir;
    QProcess m_sshd;
    quint16 m_port = 0;
    QString m_problem;
};
