#pragma once

#include "notify/SessionOperation.h"
#include "protocol/CompanionProtocol.h"

#include <QHash>
#include <QObject>

class ServerLink;

// Carries out the session actions that the server hands this companion ("run ID ACTION"), each through the operation
// given for it, and answers each with its result. An action without an operation is answered "unsupported".
class SessionActionRunner : public QObject {
    Q_OBJECT

public:
    explicit SessionActionRunner(ServerLink& link, QObject* parent = nullptr);

    // operation must outlive this runner.
    void setOperation(Commands::Action action, SessionOperation& operation);

Q_SIGNALS:
    // One line for the program's log.
    void note(const QString& text);

private:
    void onRun(const Companion::Run& run);

    ServerLink& m_link;
    QHash<Commands::Action, SessionOperation*> m_operations;
};
