#pragma once

#include "protocol/CompanionProtocol.h"
#include "protocol/Port.h"
#include "server/ClientSession.h"
#include "server/CommandHandler.h"
#include "server/LocalAccounts.h"
#include "server/SessionActions.h"
#include "server/TarnveilServer.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

// tarnveil-server's command line. The defaults are the safe ones: loopback only, and a dry run.
struct ServerOptions {
    static constexpr std::chrono::seconds longestIdleTimeout = std::chrono::hours(24);

    QHostAddress listenAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 port = Protocol::defaultPort;
    QList<TarnveilServer::Subnet> allowedPeers;
    QString localGroup = QString::fromLatin1(LocalAccounts::defaultGroup);
    QString configFile;
    bool execute = false;
    QString localeName; // empty: the system's regional settings
    // The clients' code page: --codepage, else the one Windows gives --locale; 0: the system's (AnsiCodec::system()).
    int codePage = 0;
    std::chrono::seconds idleTimeout =
        std::chrono::duration_cast<std::chrono::seconds>(ClientSession::defaultIdleTimeout);
    // Warnings in the desktop sessions before a scheduled shut-down; 0: none, and no socket for companions.
    qint64 warnSeconds = 0;
    bool allowPostpone = false;
    bool allowCancel = false;
    int maxPostpones = CommandHandler::defaultMaxPostpones; // of one shut-down, 0 to Companion::maxPostpones
    QString notifySocket = QString::fromLatin1(Companion::defaultSocketPath);
    QString stateDir; // empty: a pending shut-down ends with the server
    // How long the reply to a session action waits for the companion that carries it out.
    std::chrono::seconds sessionTimeout = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::milliseconds(SessionActions::defaultAnswerTimeoutMs));
    static constexpr std::chrono::seconds longestSessionTimeout = std::chrono::seconds(120);
    bool check = false; // --check: say which actions would work now, and end
    static constexpr qint64 longestWarning = 3600;
    bool showHelp = false;
    QString helpText;

    // arguments: the program's name first, as QCoreApplication::arguments() gives them. Throws Exception with a
    // one-line message for an unknown option, a bad value, or a combination that would be unsafe.
    static ServerOptions parse(const QStringList& arguments);
};
