#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// Runs the program around its main window: builds it, shows it and runs the event loop. A failure
// while the window is built is shown through applicationError ("Application Error") and ends the
// program with status 1, without entering the event loop.
int runMainWindow(const std::function<std::unique_ptr<QWidget>()>& buildWindow,
                  const std::function<void(const QString&)>& applicationError);

// On a desktop system without a display, the reason in one line; empty when a display can be used.
QString missingDisplayReason();
