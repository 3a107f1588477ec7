#pragma once

#include <QString>

#include <functional>
#include <memory>

class QApplication;
class QWidget;

// What must hold before the application object exists: the window is laid out in pixels for 96 dots per
// inch, which Qt scales by the desktop's scale factor as a whole (at 150 % the window is 984 x 567 device
// pixels, its layout the same in its own units); a font resolution that no scale factor takes up changes no
// size (fonts given in points count 96 dots per inch).
void prepareApplication();
// Qt's own texts (the file dialog's "Look in", "Cancel", ...) in the system locale's language, where Qt has a
// translation for it.
void installQtTranslations(QApplication& application);

// Runs the program around its main window: builds it, shows it and runs the event loop. A failure
// while the window is built is shown through applicationError ("Application Error") and ends the
// program with status 1, without entering the event loop.
int runMainWindow(const std::function<std::unique_ptr<QWidget>()>& buildWindow,
                  const std::function<void(const QString&)>& applicationError);

// On a desktop system without a display, the reason in one line; empty when a display can be used.
QString missingDisplayReason();
