#include "shell/Main.h"
#include "platform/AppDirectory.h"
#include "platform/MessageBoxPresenter.h"
#include "platform/MessagePresenter.h"
#include "shell/Startup.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (const QString reason = missingDisplayReason(); !reason.isEmpty()) {
        std::fprintf(stderr, "tarnveil-client: %s\n", qPrintable(reason));
        return 1;
    }
    // The window is laid out in pixels for 96 dots per inch and is never rescaled for the screen.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    QApplication::setApplicationName(applicationTitle());

    MessageBoxPresenter presenter;
    return runMainWindow(
        [&presenter]() -> std::unique_ptr<QWidget> {
            auto window = std::make_unique<TShutdown>(executableDirectory(), presenter);
            presenter.setParent(window.get());
            return window;
        },
        &MessageBoxPresenter::showApplicationError);
}
