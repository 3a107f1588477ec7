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

    explicit StartedWindow(const QString& directory, const std::optional<FormatSettings>& settings = std::nullopt);
    TShutdown* operator->() const { return form.get(); }

    // Shows the button's page and clicks the button with the mouse.
    void press(QAbstractButton* button) const;
};

// Replaces a field's text by typing, as a person would: select all, delete, then the keys.
void typeInto(QWidget* field, const QString& text);
