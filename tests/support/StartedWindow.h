#pragma once

#include "RecordingPresenter.h"

#include "platform/FormatSettings.h"
#include "shell/Main.h"

#include <memory>
#include <optional>

class QAbstractButton;

// The real main window started on a directory as the program starts it: built, shown, and restored
// by its start-up timer. Boxes go to a recording presenter. A test checks `started` before it goes on.
struct StartedWindow {
    RecordingPresenter presenter;
    std::unique_ptr<TShutdown> form;
    // True once the window was exposed and its start-up restore has run.
    bool started = false;

    // clock: where the window reads the date and time; it must outlive the window.
    explicit StartedWindow(const QString& directory, const std::optional<FormatSettings>& settings = std::nullopt,
                           const Clock& clock = systemClock());
    TShutdown* operator->() const { return form.get(); }

    // Shows the button's page and clicks the button with the mouse.
    void press(QAbstractButton* button) const;
};

// Brings a field to the front and into the focus as a person would: clicks the tabs of the pages it is on,
// then clicks the field. False when the focus did not end up in the field.
[[nodiscard]] bool clickInto(QWidget* field);
// Sends a key where a person's key goes: to the focus widget.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types text key by key into the focus widget.
void typeKeys(const QString& text);
// Replaces a field's text by typing, as a person would: click into it, select all, delete, then the keys,
// each sent to the focus widget. False when the field could not be given the focus.
[[nodiscard]] bool typeInto(QWidget* field, const QString& text);
