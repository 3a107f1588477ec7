#include "shell/Startup.h"

#include "platform/Errors.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

void prepareApplication() {
    // Qt scales the window by the desktop's factor (Xft.dpi 144, a Wayland output scale: 150 %), so the window is
    // as large there as other programs' windows are, its layout unchanged in its own units. Points count 96 dots
    // per inch: a font resolution that no scale factor takes up (scaling turned off, a factor rounded away)
    // changes no text either.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
}

void installQtTranslations(QApplication& application) {
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale::system(), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

int runMainWindow(const std::function<std::unique_ptr<QWidget>()>& buildWindow,
                  const std::function<void(const QString&)>& applicationError) {
    std::unique_ptr<QWidget> window;
    try {
        window = buildWindow();
    } catch (const Exception& error) {
        applicationError(error.message());
        return 1;
    } catch (const std::exception& error) {
        applicationError(QString::fromLocal8Bit(error.what()));
        return 1;
    }
    window->show();
    return QApplication::exec();
}

QString missingDisplayReason() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("no display: DISPLAY and WAYLAND_DISPLAY are unset; start it from a desktop session "
                              "or under a virtual display (xvfb-run)");
#endif
    return {};
}
