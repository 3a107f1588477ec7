#pragma once

#include <QByteArray>
#include <QString>

class AnsiCodec;
class QAbstractSocket;
class QIODevice;

// What tarnveil-send takes of one server's answer. Whatever the server sends, no more than maxBytes of it is
// kept (and no more than a byte beyond, in the socket's own buffer): a longer answer is cut there.
class ServerAnswer {
public:
    static constexpr qsizetype maxBytes = qsizetype{64} * 1024;

    enum class Cut {
        No,
        AtSize,   // more than maxBytes came
        AtTimeOut // the exchange's time-out ended it while more of it may have been coming
    };

    // Keeps the socket from reading ahead beyond what the answer can still take; call before it connects.
    static void boundReading(QAbstractSocket& socket);

    // Takes what the device holds, never more than the bound plus the one byte that tells the answer is longer.
    void readFrom(QIODevice& device);
    // The exchange's time-out has passed: an answer that has begun and is not complete is cut there.
    void cutAtTimeOut();

    const QByteArray& bytes() const { return m_bytes; }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    // Ends a line or is cut: there is nothing more to wait for.
    bool isComplete() const { return m_cut != Cut::No || m_bytes.endsWith('\n'); }
    Cut cut() const { return m_cut; }
    bool isCut() const { return m_cut != Cut::No; }

    // The answer as it is shown: decoded, its line ends "\n", and every other control character written as \xHH
    // (ESC as \x1b), so that nothing the server sends reaches a terminal as a control.
    QString text(const AnsiCodec& codec) const;

    // What the output adds after a cut answer, with its leading blank: " (answer cut at 64 KiB)"; empty when whole.
    static QString cutNote(Cut cut, int timeoutSeconds);

private:
    QByteArray m_bytes;
    Cut m_cut = Cut::No;
};
