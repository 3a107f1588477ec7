#pragma once

#include "platform/MessagePresenter.h"

#include <QList>
#include <QPointer>

class QDialog;
class QWidget;

// The real boxes: QMessageBox with plain text only (a server's reply must never be read as markup),
// run with exec(), which keeps the event loop going while the box is open. A reply too long for a
// message box goes into a box of the same kind whose text scrolls, so that no box outgrows the screen and
// a reply of any size shows at once.
class MessageBoxPresenter final : public MessagePresenter {
public:
    explicit MessageBoxPresenter(QWidget* parent = nullptr);
    void setParent(QWidget* parent);

    void showMessage(const QString& text) override;
    void showError(const QString& message) override;
    ReplyChoice showReply(const QString& text, const QString& disconnectCaption) override;
    void closeReplies() override;

    // Longer texts, or texts of more lines, scroll.
    static constexpr qsizetype longestPlainBoxText = 1000;
    static constexpr qsizetype mostPlainBoxLines = 20;

    // The "Application Error" box shown when the main window cannot be built.
    static void showApplicationError(const QString& message);

private:
    QPointer<QWidget> m_parent;
    QList<QPointer<QDialog>> m_openReplies;
};
