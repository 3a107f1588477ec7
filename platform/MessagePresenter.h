#pragma once

#include <QString>

// The application title: the taskbar caption and the title of every message and error box.
inline QString applicationTitle() {
    return QStringLiteral("Tarnveil Client");
}

// Shows the program's modal boxes, titled with the application title. Both calls return when the user
// has closed the box; while it is open, events (timers, the connection) keep being handled.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    // A message box: the text exactly as given, one OK button.
    virtual void showMessage(const QString& text) = 0;
    // An error box: stop icon, the message with the full-stop rule applied (see errorBoxText).
    virtual void showError(const QString& message) = 0;

    enum class ReplyChoice { Ok, Disconnect };
    // A reply of the server, shown as a message box. With a disconnect caption, the box also has a button
    // of that caption, which the user presses to leave the server; without one it is showMessage.
    virtual ReplyChoice showReply(const QString& text, const QString& disconnectCaption) {
        (void)disconnectCaption;
        showMessage(text);
        return ReplyChoice::Ok;
    }
    // Closes every reply box that is open, as if its OK button was pressed.
    virtual void closeReplies() {}
};

// The text an error box shows: a full stop is appended when the last character's code is above that of
// the full stop, so "No address specified" gains one while a text ending in "." or ")" keeps none.
QString errorBoxText(const QString& message);
