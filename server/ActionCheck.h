#pragma once

#include "server/ActionConfig.h"
#include "server/LoginSession.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class LoginSessions;

// tarnveil-server --check: for each of the actions, whether it would work now, and why not. A command is looked for
// (its program must exist and be executable); a session action needs a person logged in at the computer (logind's
// active local graphical session on a seat), a companion (a tarnveil-notify process of that person in that session,
// and the companions' socket of a running server), and what the desktop offers for it as far as it can be told from
// outside the session (its desktop name, the tools and the disc drive of this computer).
class ActionCheck : public QObject {
    Q_OBJECT

public:
    struct Line {
        Commands::Action action{};
        bool configured = false;
        bool works = false;
        QString text; // "works: ...", "cannot work: ...", "not configured"
    };

    // config: none for a server without --config; sessions must outlive this.
    ActionCheck(std::optional<ActionConfig> config, LoginSessions& sessions, QString companionSocket,
                QObject* parent = nullptr);

    // Calls done once, from the event loop, with a line for each action in the order of their codes.
    void run(const std::function<void(const QList<Line>&)>& done);

    // The report as --check prints it, one line an action.
    static QString report(const QList<Line>& lines);
    // Whether every configured action works: --check's exit status is 0 then, else 1.
    static bool allConfiguredWork(const QList<Line>& lines);

    // The processes of tarnveil-notify running as uid on this computer.
    static QList<quint64> companionProcesses(uint uid);
    // Why the command cannot run; "" when its program is there.
    static QString commandProblem(const QStringList& command);
    // Why the session action cannot work in this session as far as can be told from outside it; "" when nothing says
    // it cannot. terminateFallback: log off may end the session through logind.
    static QString desktopProblem(Commands::Action action, const LoginSession& session, bool terminateFallback);

private:
    void checkCompanions(const LoginSession& session, const std::function<void(const QList<Line>&)>& done);
    QList<Line> lines(const LoginSession& session, const QString& companionProblem) const;

    std::optional<ActionConfig> m_config;
    LoginSessions& m_sessions;
    QString m_companionSocket;
};
