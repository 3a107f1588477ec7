#pragma once

#include "link/Message.h"

#include <QObject>

class ActionRunner;
class Scheduler;
class ServerLog;

// What the server does with each message, shared by all connections (there is one pending schedule for
// the whole server). When the schedule is due it runs the shut-down action.
class CommandHandler : public QObject {
    Q_OBJECT

public:
    CommandHandler(Scheduler& scheduler, ActionRunner& runner, ServerLog& log, QObject* parent = nullptr);

    // The reply: one line of plain text, without a line end.
    QString handle(const Commands::Message& message);

private:
    void onDue(const QString& reason);

    Scheduler& m_scheduler;
    ActionRunner& m_runner;
    ServerLog& m_log;
};
