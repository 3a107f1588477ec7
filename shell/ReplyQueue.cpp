#include "shell/ReplyQueue.h"

#include "platform/MessagePresenter.h"

#include <utility>

ReplyQueue::ReplyQueue(MessagePresenter& presenter, Connection connection)
    : m_presenter(presenter)
    , m_connection(std::move(connection)) {}

void ReplyQueue::arrived() {
    // Past the bound the text stays in the connection, which stops reading until it is taken.
    if (m_openBoxes >= maxOpenBoxes) {
        m_waiting = true;
        return;
    }
    show(std::exchange(m_held, QString()) + m_connection.takeArrived());
}

void ReplyQueue::hold(const QString& text) {
    m_held += text;
    m_waiting = true;
}

void ReplyQueue::show(QString text) {
    bool waited = false;
    while (!text.isEmpty()) {
        const bool flooding = waited || m_openBoxes > 0;
        ++m_openBoxes;
        const MessagePresenter::ReplyChoice choice =
            m_presenter.showReply(text, flooding ? m_connection.leaveCaption() : QString());
        --m_openBoxes;
        if (choice == MessagePresenter::ReplyChoice::Disconnect) {
            leave();
            return;
        }
        // What arrived while this box was open, and found the bound reached, is shown in its place.
        if (!m_waiting)
            return;
        m_waiting = false;
        waited = true;
        text = std::exchange(m_held, QString()) + m_connection.takeArrived();
    }
}

void ReplyQueue::leave() {
    // The user has seen enough: what still waits goes with the connection, and the boxes under this one close.
    m_held.clear();
    m_waiting = false;
    m_connection.leave();
    m_presenter.closeReplies();
}
