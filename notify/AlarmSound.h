#pragma once

#include "notify/SessionOperation.h"

#include <QObject>
#include <QStringList>

// Raises the alarm: the freedesktop sound theme's "alarm-clock-elapsed", played through the session's sound server by
// canberra-gtk-play (which finds the sound in the session's theme), or else the theme's file played by paplay or
// pw-play. Started with a fixed argument list; the reply comes when the player ends, or after startedAfterMs while it
// still plays.
class AlarmSound : public QObject, public SessionOperation {
    Q_OBJECT

public:
    static constexpr int startedAfterMs = 3000;
    static constexpr char soundName[] = "alarm-clock-elapsed";

    // dataDirs: where the sound theme is looked for (XDG_DATA_DIRS, by default /usr/local/share and /usr/share).
    explicit AlarmSound(QStringList dataDirs, QObject* parent = nullptr);
    static QStringList dataDirsOfSession();

    void carryOut(const Companion::Run& run, Done done) override;

    // The program and its arguments that would play it now; empty when nothing can.
    QStringList player() const;

private:
    QStringList m_dataDirs;
};
