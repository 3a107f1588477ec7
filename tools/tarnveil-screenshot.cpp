// Saves a picture of the screen, or of one window, of the X display in DISPLAY. The run command uses it under
// the virtual display to show what the window and the server's reply box looked like.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::fputs("usage: tarnveil-screenshot FILE.png [X-WINDOW-ID]\n", stderr);
        return 2;
    }
    bool ok = true;
    const WId window = arguments.size() == 3 ? arguments[2].toULongLong(&ok, 0) : 0;
    if (!ok) {
        std::fprintf(stderr, "tarnveil-screenshot: \"%s\" is not a window id\n", qUtf8Printable(arguments[2]));
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap picture = screen ? screen->grabWindow(window) : QPixmap();
    if (picture.isNull() || !picture.save(arguments[1], "PNG")) {
        std::fprintf(stderr, "tarnveil-screenshot: cannot save a picture to %s\n", qUtf8Printable(arguments[1]));
        return 1;
    }
    return 0;
}
