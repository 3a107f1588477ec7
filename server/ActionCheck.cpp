/*
 * Works out, for every action code, whether the configured action could be carried out now and why
 * not, as text lines for a report. Commands run by the server only need their program to be found
 * and executable. Session actions need logind to name the active session at the computer, a
 * listening companion socket, a tarnveil-notify process of that session's user that logind places
 * in that session, and whatever the desktop needs for the action. run() is asynchronous and calls
 * done exactly once with one Line per action code.
 */
#include "server/ActionCheck.h"

#include "protocol/ActionNames.h"
#include "protocol/CompanionProtocol.h"
#include "server/LoginSessions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

#include <sys/stat.h>

namespace {

bool anyExists(const QStringList& paths) {
    return std::any_of(paths.cbegin(), paths.cend(), [](const QString& path) { return QFileInfo::exists(path); });
}

bool isSocket(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace

ActionCheck::ActionCheck(std::optional<ActionConfig> config, LoginSessions& sessions, QString companionSocket,
                         QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_sessions(sessions)
    , m_companionSocket(std::move(companionSocket)) {}

void ActionCheck::run(const std::function<void(const QList<Line>&)>& done) {
    if (!m_config || !m_config->hasSessionActions()) {
        // Queued even though there is nothing to look up, so done runs after run() returns, just
        // as it does on the asynchronous path.
        QMetaObject::invokeMethod(
            this, [this, done] { done(lines({}, {})); }, Qt::QueuedConnection);
        return;
    }
    m_sessions.findActiveAtComputer(this, [this, done](const LoginSession& session) {
        if (session.lookup != LoginSession::Lookup::Found)
            return done(lines(session, {}));
        checkCompanions(session, done);
    });
}

void ActionCheck::checkCompanions(const LoginSession& session, const std::function<void(const QList<Line>&)>& done) {
    // A session without a user name is named by its uid in the problem text.
    const QString who = session.user.isEmpty() ? QStringLiteral("uid %1").arg(session.uid) : session.user;
    // Only a socket counts: a plain file left at the path does not mean a server is listening.
    if (!isSocket(m_companionSocket))
        return done(lines(
            session,
            QStringLiteral("no server listens for companions on %1 (is the service running?)").arg(m_companionSocket)));
    // Without a uid there is no owner to match processes against, so the session counts as having
    // no companion.
    const QList<quint64> candidates = session.hasUid ? companionProcesses(session.uid) : QList<quint64>();
    const QString none =
        QStringLiteral("the session of %1 has no companion (tarnveil-notify does not run in it)").arg(who);
    if (candidates.isEmpty())
        return done(lines(session, none));
    // Each candidate's session is asked of logind; the first in the session decides.
    auto state = std::make_shared<std::pair<int, bool>>(static_cast<int>(candidates.size()), false);
    for (const quint64 pid : candidates) {
        m_sessions.lookUp(pid, this, [this, state, session, none, done](const LoginSession& of) {
            --state->first;
            if (state->second)
                return;
            if (of.lookup == LoginSession::Lookup::Found && of.id == session.id) {
                state->second = true;
                return done(lines(session, {}));
            }
            if (state->first == 0) {
                state->second = true;
                done(lines(session, none));
            }
        });
    }
}

QList<ActionCheck::Line> ActionCheck::lines(const LoginSession& session, const QString& companionProblem) const {
    QList<Line> result;
    const QString who = session.user.isEmpty() ? QStringLiteral("uid %1").arg(session.uid) : session.user;
    // Every code from 0 to lastActionCode gets a line, configured or not.
    for (int code = 0; code <= Commands::lastActionCode; ++code) {
        Line line;
        line.action = static_cast<Commands::Action>(code);
        line.configured = m_config && m_config->isConfigured(line.action);
        if (!line.configured) {
            line.text = QStringLiteral("not configured");
        } else if (!m_config->inSession(line.action)) {
            const QStringList command = m_config->command(line.action);
            const QString problem = commandProblem(command);
            line.works = problem.isEmpty();
            line.text = line.works ? QStringLiteral("works: runs %1").arg(command.join(u' '))
                                   : QStringLiteral("cannot work: %1").arg(problem);
        } else {
            // The checks run in order, and the first that fails gives the reason: logind
            // unavailable, nobody logged in, no companion, then what the desktop lacks.
            QString problem;
            if (session.lookup == LoginSession::Lookup::Unavailable)
                problem = QStringLiteral("logind cannot say who is at the computer (%1)").arg(session.why);
            else if (session.lookup == LoginSession::Lookup::NoSession)
                problem = QStringLiteral("nobody is logged in at the computer");
            else if (!companionProblem.isEmpty())
                problem = companionProblem;
            else
                problem = desktopProblem(line.action, session, m_config->terminateAsLastResort());
            line.works = problem.isEmpty();
            line.text = line.works ? QStringLiteral("works: the companion in the session of %1 (session %2, %3) "
                                                    "carries it out")
                                         .arg(who, session.id, session.type)
                                   : QStringLiteral("cannot work: %1").arg(problem);
        }
        result.append(line);
    }
    return result;
}

QString ActionCheck::report(const QList<Line>& lines) {
    QString text;
    for (const Line& line : lines)
        text += Commands::actionName(line.action).leftJustified(18) + line.text + u'\n';
    return text;
}

bool ActionCheck::allConfiguredWork(const QList<Line>& lines) {
    // Unconfigured actions do not count against the result.
    return std::all_of(lines.cbegin(), lines.cend(), [](const Line& line) { return !line.configured || line.works; });
}

QList<quint64> ActionCheck::companionProcesses(uint uid) {
    QList<quint64> found;
    const QDir proc(QStringLiteral("/proc"));
    // Only numeric entries are processes; the owner of a process's directory is taken as the
    // process owner.
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const quint64 pid = entry.toULongLong(&isPid);
        if (!isPid)
            continue;
        struct stat status {};
        if (::stat(QFile::encodeName(proc.filePath(entry)).constData(), &status) != 0 || status.st_uid != uid)
            continue;
        QFile comm(proc.filePath(entry) + QStringLiteral("/comm"));
        // Matches by owner and process name only; which session a match belongs to is asked of
        // logind in checkCompanions.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "tarnveil-notify")
            found.append(pid);
    }
    return found;
}

QString ActionCheck::commandProblem(const QStringList& command) {
    const QString& program = command.constFirst();
    // An absolute path must be executable as it stands; a bare name is searched for on the
    // executable path.
    const QString found = QDir::isAbsolutePath(program) ? (QFileInfo(program).isExecutable() ? program : QString())
                                                        : QStandardPaths::findExecutable(program);
    return found.isEmpty() ? QStringLiteral("the program %1 is not there").arg(program) : QString();
}

QString ActionCheck::desktopProblem(Commands::Action action, const LoginSession& session, bool terminateFallback) {
    using Commands::Action;
    // Upper-cased and matched as a substring, so a value such as "ubuntu:GNOME" counts as GNOME.
    const QString desktop = session.desktop.toUpper();
    const bool wayland = session.type == u"wayland";
    const auto knownAs = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(),
                           [&](const char* name) { return desktop.contains(QLatin1String(name)); });
    };
    switch (action) {
    case Action::LogOff:
        // Without one of these desktops, the terminate fallback is still accepted, since logind
        // can end the session itself.
        if (knownAs({"GNOME", "KDE", "XFCE"}) || terminateFallback)
            return {};
        return QStringLiteral("the desktop (%1) has no session manager that takes a log-off (GNOME, KDE Plasma and "
                              "Xfce do; \"session, terminate-if-no-session-manager\" lets logind end it)")
            .arg(session.desktop.isEmpty() ? QStringLiteral("unknown") : session.desktop);
    case Action::MonitorOff:
    case Action::MonitorOn:
        if (wayland && !knownAs({"GNOME"}))
            return QStringLiteral("desktop interface missing: on Wayland only GNOME offers one to switch the monitor");
        return {};
    case Action::EmptyClipboard:
        if (wayland && QStandardPaths::findExecutable(QStringLiteral("wl-copy")).isEmpty())
            return QStringLiteral("on Wayland it needs wl-copy (the package wl-clipboard)");
        return {};
    case Action::Alarm:
        // canberra-gtk-play alone is enough; the other players also need the alarm sound file in
        // one of the two locations.
        if (!QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play")).isEmpty())
            return {};
        if ((!QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty() ||
             !QStandardPaths::findExecutable(QStringLiteral("pw-play")).isEmpty()) &&
            anyExists({QStringLiteral("/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga"),
                       QStringLiteral("/usr/local/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga")}))
            return {};
        return QStringLiteral("no sound player: canberra-gtk-play (gnome-session-canberra), or paplay or pw-play with "
                              "the sound theme (sound-theme-freedesktop)");
    case Action::EjectDisc:
    case Action::CloseTray: {
        // Any of /dev/cdrom or /dev/sr0 to /dev/sr7 counts as a drive.
        QStringList drives{QStringLiteral("/dev/cdrom")};
        for (int index = 0; index < 8; ++index)
            drives.append(QStringLiteral("/dev/sr%1").arg(index));
        return anyExists(drives) ? QString() : QStringLiteral("this computer has no optical drive");
    }
    default:
        return {};
    }
}
