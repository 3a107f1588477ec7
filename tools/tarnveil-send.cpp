#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "protocol/Reply.h"
#include "tools/FanOut.h"
#include "tools/SendRequest.h"
#include "tools/ServerAnswer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <QMap>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int connectTimeoutMs = 10000;

enum Status { Success = 0, ServerError = 1, BadArguments = 2, Unreachable = 3 };

int fail(int status, const QString& message) {
    std::fprintf(stderr, "tarnveil-send: %s\n", qUtf8Printable(message));
    return status;
}

QString connectFailure(const QTcpSocket& socket, const SendRequest& request, int timeoutMs) {
    const QString where = QStringLiteral("%1 port %2").arg(request.host).arg(request.port);
    switch (socket.error()) {
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("unknown host \"%1\"").arg(request.host);
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("connection refused by %1 (is tarnveil-server running?)").arg(where);
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("no connection to %1 within %2 s").arg(where).arg(timeoutMs / 1000);
    default:
        return QStringLiteral("cannot connect to %1: %2").arg(where, socket.errorString());
    }
}

const QStringList results = {QStringLiteral("taken"), QStringLiteral("error"), QStringLiteral("no-answer"),
                             QStringLiteral("closed"), QStringLiteral("unreachable")};

int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::min<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max()));
}

void print(const QString& line) {
    std::fputs(qUtf8Printable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// One line per host, in the order given, then the summary; the worst exit code.
int sendToAll(const SendRequest& request) {
    const auto report = [&request](const FanOut::Outcome& outcome) {
        if (request.json) {
            const QJsonObject line{{QStringLiteral("host"), outcome.host},
                                   {QStringLiteral("result"), outcome.result},
                                   {QStringLiteral("exit"), outcome.exitCode},
                                   {QStringLiteral("answer"), outcome.answer},
                                   {QStringLiteral("cut"), outcome.cut != ServerAnswer::Cut::No}};
            print(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
            return;
        }
        QString answer = outcome.answer;
        answer.replace(u'\n', QStringLiteral(" / ")).replace(u'\t', u' ');
        print(outcome.host + u'\t' + outcome.result + u'\t' + answer +
              ServerAnswer::cutNote(outcome.cut, request.timeoutSeconds));
    };
    FanOut fanOut(request, report);
    bool finished = false;
    fanOut.start([&finished] {
        finished = true;
        QCoreApplication::exit(0);
    });
    if (!finished)
        QCoreApplication::exec();

    int worst = Success;
    QMap<QString, int> counts;
    for (const FanOut::Outcome& outcome : fanOut.outcomes()) {
        worst = std::max(worst, outcome.exitCode);
        ++counts[outcome.result];
    }
    if (request.json) {
        QJsonObject summary{{QStringLiteral("hosts"), int(fanOut.outcomes().size())}, {QStringLiteral("exit"), worst}};
        for (const QString& result : results)
            summary.insert(result, counts.value(result));
        print(QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact)));
    } else {
        QStringList parts;
        for (const QString& result : results)
            parts += QStringLiteral("%1 %2").arg(counts.value(result)).arg(result);
        print(QStringLiteral("%1 hosts: %2; exit %3")
                  .arg(fanOut.outcomes().size())
                  .arg(parts.join(QStringLiteral(", ")))
                  .arg(worst));
    }
    return worst;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnveil-send"));

    SendRequest request;
    try {
        request = SendRequest::parse(QCoreApplication::arguments(), FormatSettings::fromSystem());
    } catch (const Exception& error) {
        return fail(BadArguments, error.message() + QStringLiteral(" (see tarnveil-send --help)"));
    }
    if (request.showHelp) {
        std::fputs(qUtf8Printable(request.helpText), stdout);
        return Success;
    }
    if (request.fanOut)
        return sendToAll(request);

    const AnsiCodec& codec = AnsiCodec::system();
    // Connecting, sending and reading the answer all end at the time-out, whatever the server does.
    const QDeadlineTimer deadline(std::chrono::seconds(request.timeoutSeconds));
    const int connectBoundMs = std::min(connectTimeoutMs, request.timeoutSeconds * 1000);
    QTcpSocket socket;
    ServerAnswer::boundReading(socket);
    socket.connectToHost(request.host, request.port);
    if (!socket.waitForConnected(connectBoundMs))
        return fail(Unreachable, connectFailure(socket, request, connectBoundMs));
    for (const QString& token : request.tokens) {
        // One write per token, as the window sends them; the server reads them however they arrive.
        socket.write(codec.encode(token));
        socket.flush();
    }
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(remainingMs(deadline))) {
    }

    // The reference server answers every message with one line; other servers may answer in pieces, or not at all.
    // --wait counts from the last byte, so a server that sends a byte now and then would hold it forever.
    ServerAnswer answer;
    answer.readFrom(socket);
    bool timedOut = false;
    while (!answer.isComplete()) {
        const int left = remainingMs(deadline);
        if (!socket.waitForReadyRead(std::min(left, request.waitMs))) {
            timedOut = left <= request.waitMs && socket.state() == QAbstractSocket::ConnectedState;
            break;
        }
        answer.readFrom(socket);
    }
    answer.readFrom(socket);
    if (timedOut)
        answer.cutAtTimeOut();
    if (answer.isCut())
        socket.abort(); // read no more of it
    if (answer.isEmpty()) {
        if (socket.state() != QAbstractSocket::ConnectedState)
            return fail(Unreachable, QStringLiteral("%1 closed the connection without an answer").arg(request.host));
        if (timedOut)
            std::fprintf(stderr, "tarnveil-send: sent; no answer within the %d s time-out\n", request.timeoutSeconds);
        else
            std::fprintf(stderr, "tarnveil-send: sent; no answer within %d ms\n", request.waitMs);
        return Success;
    }
    QString text = answer.text(codec);
    if (text.endsWith(u'\n'))
        text.chop(1);
    text += ServerAnswer::cutNote(answer.cut(), request.timeoutSeconds) + u'\n';
    std::fputs(text.toLocal8Bit().constData(), stdout);
    const bool refused = Commands::holdsRefusal(text);
    return refused ? ServerError : Success;
}
