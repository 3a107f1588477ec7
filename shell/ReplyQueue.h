#pragma once

#include <QString>

#include <functional>

class MessagePresenter;

// The server's replies on their way to the screen: each piece of text that arrives is shown in a reply box of
// its own. Every box runs a nested event loop, so a server that keeps sending would stack boxes until the stack
// runs out: at most maxOpenBoxes are open at once, and what arrives meanwhile waits in the connection, unread
// (so that memory stays bounded too), to be shown in order as boxes close. A box that opens over another one,
// or that shows text that waited, means more is coming than the user can read: it also offers to leave the server.
class ReplyQueue {
public:
    // At most this many reply boxes are open at once.
    static constexpr int maxOpenBoxes = 16;

    // What the queue uses of the connection.
    struct Connection {
        // All text that has arrived and has not been taken yet.
        std::function<QString()> takeArrived;
        // The caption of the button that leaves the server, as the window shows it now.
        std::function<QString()> leaveCaption;
        // Ends the connection, because the user chose to leave the server.
        std::function<void()> leave;
    };

    // presenter shows the boxes; it must outlive the queue.
    ReplyQueue(MessagePresenter& presenter, Connection connection);

    // Text has arrived: it is shown now, or, with maxOpenBoxes open, when one of them closes.
    void arrived();
    // Text taken from a connection that broke while it waited: it is shown as the open boxes close, before
    // anything that arrives later.
    void hold(const QString& text);

    int openBoxes() const { return m_openBoxes; }

private:
    void show(QString text);
    void leave();

    MessagePresenter& m_presenter;
    Connection m_connection;
    int m_openBoxes = 0;
    // Text waits to be shown: in the connection, or held.
    bool m_waiting = false;
    QString m_held;
};
