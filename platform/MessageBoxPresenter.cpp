/*
 * Shows the program's modal boxes. A text goes into a QMessageBox or, past the length or line
 * limits, into a dialog whose lines scroll in a list. showReply builds the box, adds an optional
 * disconnect button and runs exec(). The box is listed in m_openReplies only while exec() runs, so
 * closeReplies, called from an event handled meanwhile, can end it. Errors use the critical icon
 * and errorBoxText. showApplicationError is static and opens with no parent.
 */
#include "platform/MessageBoxPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QVBoxLayout>

#include <memory>

namespace {

void execBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // With plain text, any markup in the text is shown as it stands.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Both limits must hold: at most 1000 characters and fewer than 20 newlines. A short text of 21
// lines therefore scrolls.
bool fitsAPlainBox(const QString& text) {
    return text.size() <= MessageBoxPresenter::longestPlainBoxText &&
           text.count(u'\n') < MessageBoxPresenter::mostPlainBoxLines;
}

// A box for a long reply: its lines in a list that scrolls and, all lines being of one height, lays out only
// what it shows, so a reply of any size opens at once; the box fits the screen.
std::unique_ptr<QDialog> scrollingBox(QWidget* parent, const QString& text) {
    auto box = std::make_unique<QDialog>(parent);
    box->setWindowTitle(applicationTitle());
    auto* field = new QListView(box.get());
    field->setObjectName(QStringLiteral("replyText"));
    field->setUniformItemSizes(true);
    field->setEditTriggers(QAbstractItemView::NoEditTriggers);
    field->setSelectionMode(QAbstractItemView::ExtendedSelection);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Each line becomes one row. A trailing '\r' is chopped so that CRLF text shows no stray
    // character.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    field->setModel(new QStringListModel(lines, field));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, box.get(), &QDialog::accept);
    auto* layout = new QVBoxLayout(box.get());
    layout->addWidget(field);
    layout->addWidget(buttons);
    // Without a parent, the primary screen is used. If there is no screen at all, the size falls
    // back to 800 by 600.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() * 3 / 4 : QSize(800, 600);
    // The box takes three quarters of the available area, capped at 640 by 480. An area of 1280 by
    // 720 gives 960 by 540, so the box opens at 640 by 480.
    box->resize(qMin(room.width(), 640), qMin(room.height(), 480));
    box->setMaximumSize(screen ? screen->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    return box;
}

} // namespace

MessageBoxPresenter::MessageBoxPresenter(QWidget* parent)
    : m_parent(parent) {}

// m_parent is a QPointer, so a destroyed parent becomes null and later boxes open without a
// parent.
void MessageBoxPresenter::setParent(QWidget* parent) {
    m_parent = parent;
}

void MessageBoxPresenter::showMessage(const QString& text) {
    showReply(text, QString());
}

void MessageBoxPresenter::showError(const QString& message) {
    execBox(m_parent, QMessageBox::Critical, applicationTitle(), errorBoxText(message));
}

MessagePresenter::ReplyChoice MessageBoxPresenter::showReply(const QString& text, const QString& disconnectCaption) {
    // An empty caption means there is no disconnect button.
    const bool offerToLeave = !disconnectCaption.isEmpty();
    bool leave = false;
    std::unique_ptr<QDialog> box;
    if (fitsAPlainBox(text)) {
        auto message =
            std::make_unique<QMessageBox>(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, m_parent);
        message->setTextFormat(Qt::PlainText);
        if (offerToLeave) {
            QPushButton* disconnect = message->addButton(disconnectCaption, QMessageBox::DestructiveRole);
            disconnect->setObjectName(QStringLiteral("disconnect"));
            // QMessageBox closes itself after any button, so the lambda only sets the flag. It
            // runs only inside exec(), while leave is still in scope.
            QObject::connect(disconnect, &QPushButton::clicked, message.get(), [&leave] { leave = true; });
            message->setDefaultButton(QMessageBox::Ok);
        }
        box = std::move(message);
    } else {
        box = scrollingBox(m_parent, text);
        if (offerToLeave) {
            // Finds the button box that scrollingBox created, the only one in the dialog.
            auto* buttons = box->findChild<QDialogButtonBox*>();
            QPushButton* disconnect = buttons->addButton(disconnectCaption, QDialogButtonBox::DestructiveRole);
            disconnect->setObjectName(QStringLiteral("disconnect"));
            // A DestructiveRole button in QDialogButtonBox emits neither accepted nor rejected, so
            // the lambda ends the dialog itself.
            QObject::connect(disconnect, &QPushButton::clicked, box.get(), [&leave, dialog = box.get()] {
                leave = true;
                dialog->done(QDialog::Rejected);
            });
        }
    }
    m_openReplies.append(box.get());
    box->exec();
    // The box is removed however exec() ended: by OK, by disconnect, or by closeReplies.
    m_openReplies.removeAll(box.get());
    // closeReplies ends a box with Accepted and leaves leave false, so the result is Ok.
    return leave ? ReplyChoice::Disconnect : ReplyChoice::Ok;
}

void MessageBoxPresenter::closeReplies() {
    // The QPointer check skips boxes already destroyed. Each done() makes that box's exec() return
    // once control unwinds to it.
    for (const QPointer<QDialog>& box : std::as_const(m_openReplies))
        if (box)
            box->done(QDialog::Accepted);
}

void MessageBoxPresenter::showApplicationError(const QString& message) {
    execBox(nullptr, QMessageBox::Critical, QStringLiteral("Application Error"), errorBoxText(message));
}
