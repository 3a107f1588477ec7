/*
 * Plays an alarm by running an external player. player prefers canberra-gtk-play, which is given
 * the sound's theme id. Otherwise it looks for the sound's file under each data directory and
 * pairs it with paplay or pw-play. carryOut starts that program and reports exactly one result:
 * success once the player has run for startedAfterMs, or its exit or its failure to start if
 * either comes first.
 */
#include "notify/AlarmSound.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

AlarmSound::AlarmSound(QStringList dataDirs, QObject* parent)
    : QObject(parent)
    , m_dataDirs(std::move(dataDirs)) {}

QStringList AlarmSound::dataDirsOfSession() {
    // The variable is split at colons. When it is unset or empty, the two usual defaults are used
    // instead.
    QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
    if (dirs.isEmpty())
        dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    return dirs;
}

QStringList AlarmSound::player() const {
    const QString canberra = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
    if (!canberra.isEmpty())
        return {canberra, QStringLiteral("--id=") + QLatin1String(soundName),
                QStringLiteral("--description=Tarnveil alarm")};
    QString file;
    for (const QString& dir : m_dataDirs) {
        for (const char* suffix : {".oga", ".ogg", ".wav"}) {
            const QString candidate =
                dir + QStringLiteral("/sounds/freedesktop/stereo/") + QLatin1String(soundName) + QLatin1String(suffix);
            // The first match is kept, in directory order and then in the order .oga, .ogg, .wav,
            // and later matches are ignored.
            if (file.isEmpty() && QFileInfo(candidate).isFile())
                file = candidate;
        }
    }
    if (file.isEmpty())
        return {};
    for (const QString& program : {QStringLiteral("paplay"), QStringLiteral("pw-play")}) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty())
            return {path, file};
    }
    return {};
}

void AlarmSound::carryOut(const Companion::Run& /*run*/, Done done) {
    const QStringList command = player();
    if (command.isEmpty())
        return done(unsupported(QStringLiteral("no sound player: canberra-gtk-play (gnome-session-canberra), or the "
                                               "sound theme (sound-theme-freedesktop) with paplay or pw-play")));
    const QString name = QFileInfo(command.first()).fileName();
    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    const auto finish = std::make_shared<Done>(std::move(done));
    // The shared handler is exchanged for null when it is first used. So whichever of the timer,
    // finished or errorOccurred comes first reports the result, and the later ones do nothing.
    const auto report = [finish](const Result& result) {
        if (*finish)
            std::exchange(*finish, nullptr)(result);
    };
    // The timer's context is the process, so the timer is dropped if the process is deleted first.
    // A player still running after startedAfterMs counts as playing.
    QTimer::singleShot(startedAfterMs, process,
                       [report, name] { report(ok(QStringLiteral("playing through ") + name)); });
    connect(process, &QProcess::finished, this, [process, report, name](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status == QProcess::NormalExit && code == 0)
            return report(ok(QStringLiteral("played through ") + name));
        // MergedChannels puts the player's error output into readAll, so its message becomes the
        // refusal text, collapsed onto one line.
        report(refused(name + QStringLiteral(": ") + QString::fromLocal8Bit(process->readAll()).simplified()));
    });
    connect(process, &QProcess::errorOccurred, this, [process, report, name](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            // QProcess emits no finished signal after FailedToStart, so the process is deleted
            // here instead.
            process->deleteLater();
            report(refused(name + QStringLiteral(" could not start")));
        }
    });
    process->start(command.first(), command.sliced(1));
}
