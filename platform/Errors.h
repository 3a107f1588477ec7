#pragma once

#include <QString>

#include <exception>

// The program's failures. A handler that cannot finish throws one of these; the guard around every
// handler turns it into the error box, so no exception ever reaches a Qt frame.
class Exception : public std::exception {
public:
    explicit Exception(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A write to a settings or language file that the system refused: "Unable to write to <full path>".
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// A failure of the server connection, with the socket layer's message.
class ESocketError : public Exception {
public:
    using Exception::Exception;
};
