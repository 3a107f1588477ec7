#pragma once

#include "platform/MessagePresenter.h"

#include <QList>
#include <QObject>
#include <QString>

class QEventLoop;

// Records the boxes a window shows. While holding, every box stays "open" in a nested event loop, as
// a real modal box does, until the test closes it; otherwise boxes close at once.
class RecordingPresenter : public QObject, public MessagePresenter {
    Q_OBJECT
public:
    struct Box {
        QString text;
        bool error = false;
        QString disconnectOffered; // the caption of the box's disconnect button; empty when it had none
    };

    void showMessage(const QString& text) override;
    void showError(const QString& message) override;
    // A box that offers to disconnect is left that way once leaveWhenOffered is set.
    ReplyChoice showReply(const QString& text, const QString& disconnectCaption) override;
    void closeReplies() override { closeAll(); }
    void setLeaveWhenOffered(bool leave) { m_leaveWhenOffered = leave; }

    QList<Box> boxes;
    QStringList messages() const;
    QStringList errors() const;
    int openBoxes() const { return static_cast<int>(m_loops.size()); }
    int mostOpenAtOnce() const { return m_mostOpen; }

    void setHolding(bool holding) { m_holding = holding; }
    // Closes the box on top; closeAll also stops holding, so boxes opened meanwhile close at once.
    void closeTop();
    void closeAll();
    bool waitForBoxes(qsizetype count, int timeoutMs = 5000);

Q_SIGNALS:
    void shown();

private:
    void show(Box box);

    bool m_holding = false;
    bool m_leaveWhenOffered = false;
    QList<QEventLoop*> m_loops;
    int m_mostOpen = 0;
};
