#include "platform/MessageBoxPresenter.h"

#include <QMessageBox>

namespace {

void execBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

MessageBoxPresenter::MessageBoxPresenter(QWidget* parent)
    : m_parent(parent) {}

void MessageBoxPresenter::setParent(QWidget* parent) {
    m_parent = parent;
}

void MessageBoxPresenter::showMessage(const QString& text) {
    execBox(m_parent, QMessageBox::NoIcon, applicationTitle(), text);
}

void MessageBoxPresenter::showError(const QString& message) {
    execBox(m_parent, QMessageBox::Critical, applicationTitle(), errorBoxText(message));
}

void MessageBoxPresenter::showApplicationError(const QString& message) {
    execBox(nullptr, QMessageBox::Critical, QStringLiteral("Application Error"), errorBoxText(message));
}
