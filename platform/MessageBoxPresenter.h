#pragma once

#include "platform/MessagePresenter.h"

#include <QPointer>

class QWidget;

// The real boxes: QMessageBox with plain text only (a server's reply must never be read as markup),
// run with exec(), which keeps the event loop going while the box is open.
class MessageBoxPresenter final : public MessagePresenter {
public:
    explicit MessageBoxPresenter(QWidget* parent = nullptr);
    void setParent(QWidget* parent);

    void showMessage(const QString& text) override;
    void showError(const QString& message) override;

    // The "Application Error" box shown when the main window cannot be built.
    static void showApplicationError(const QString& message);

private:
    QPointer<QWidget> m_parent;
};
