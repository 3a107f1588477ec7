#include "shell/ClientMain.h"

#include "platform/AppDirectory.h"
#include "platform/MessageBoxPresenter.h"
#include "platform/MessagePresenter.h"
#include "settings/SettingsFolder.h"
#include "shell/Main.h"
#include "shell/Startup.h"

#include <QApplication>

#include <cstdio>

int runClient(char* argv[], const std::function<void(TShutdown& window)>& built) {
    if (const QString reason = missingDisplayReason(); !reason.isEmpty()) {
        std::fprintf(stderr, "tarnveil-client: %s\n", qPrintable(reason));
        return 1;
    }
    prepareApplication();
    // The program reads no arguments, and Qt is given none either: "-reverse" or "-style" would change the window.
    int qtArgumentCount = 1;
    QApplication application(qtArgumentCount, argv);
    QApplication::setApplicationName(applicationTitle());
    installQtTranslations(application);

    // Beside the program when it can write there, else in the user's own folder: decided once, here.
    const QString folder = chooseSettingsFolder(executableDirectory(), userSettingsFolder());
    MessageBoxPresenter presenter;
    return runMainWindow(
        [&presenter, &folder, &built]() -> std::unique_ptr<QWidget> {
            auto window = std::make_unique<TShutdown>(folder, presenter);
            presenter.setParent(window.get());
            if (built)
                built(*window);
            return window;
        },
        &MessageBoxPresenter::showApplicationError);
}
