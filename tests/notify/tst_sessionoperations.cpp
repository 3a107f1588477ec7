#include "notify/DiscDrive.h"
#include "notify/DisplayControl.h"
#include "notify/TemporaryFiles.h"
#include "notify/TrashCan.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef TARNVEIL_TEST_X11
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#undef Status // Xlib's name for int, which would hide the operations' own
#endif

// The companion's operations on real folders and a real X server (Xvfb, started here): what each removes, what it must
// leave alone, and what it says.
namespace {

using Status = SessionOperation::Status;
constexpr int generousMs = 20000;

bool write(const QString& path, qint64 size = 10) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// Changed an hour ago: old enough to go.
bool age(const QString& path) {
    const timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool giveToNobody(const QString& path) {
    return ::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}

// Runs the operation for the action and returns what it said, waiting for an answer that comes later.
SessionOperation::Result carryOut(SessionOperation& operation, Commands::Action action) {
    std::optional<SessionOperation::Result> result;
    operation.carryOut({1, action, false}, [&](const SessionOperation::Result& answer) { result = answer; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, generousMs))
        qWarning("no answer in time");
    return result.value_or(SessionOperation::Result{Status::Refused, "no answer"});
}

} // namespace

class TestSessionOperations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every trash folder of the shared layout is emptied; a trash folder that is a link, or a shared .Trash without
    // the sticky bit (which anyone could have made), is not one, and nothing is followed out of the trash.
    void theTrashIsEmptiedWhereverTheUserKeepsOne() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString uid = QString::number(::getuid());
        const QString home = root.filePath("home/Trash");
        const QString outside = root.filePath("outside/keep.txt");
        QVERIFY(write(outside));
        QVERIFY(write(home + "/files/letter.txt", 1000) && write(home + "/info/letter.txt.trashinfo"));
        QVERIFY(write(home + "/files/folder/inner.txt", 24) && write(home + "/info/folder.trashinfo"));
        QVERIFY(QFile::link(root.filePath("outside"), home + "/files/link-to-outside"));
        QVERIFY(write(home + "/directorysizes"));
        // A volume with a trash of the user's own, and one with the shared trash.
        QVERIFY(write(root.filePath("usb/.Trash-" + uid + "/files/photo.jpg"), 2000));
        QVERIFY(QDir().mkpath(root.filePath("disk/.Trash")));
        QVERIFY(::chmod(QFile::encodeName(root.filePath("disk/.Trash")).constData(), 01777) == 0);
        QVERIFY(write(root.filePath("disk/.Trash/" + uid + "/files/song.ogg"), 3000));
        // Not trash folders: a shared .Trash without the sticky bit, and a link in the place of one's own.
        QVERIFY(write(root.filePath("loose/.Trash/" + uid + "/files/stays.txt")));
        QVERIFY(QDir().mkpath(root.filePath("linked")));
        QVERIFY(QFile::link(root.filePath("outside"), root.filePath("linked/.Trash-" + uid)));

        TrashCan trash(home,
                       {root.filePath("usb"), root.filePath("disk"), root.filePath("loose"), root.filePath("linked")},
                       ::getuid());
        QCOMPARE(trash.folders(),
                 QStringList({home, root.filePath("usb/.Trash-" + uid), root.filePath("disk/.Trash/" + uid)}));
        const SessionOperation::Result result = carryOut(trash, Commands::Action::EmptyRecycleBin);
        QCOMPARE(result.status, Status::Ok);
        // The letter, the folder's file, the link, the photo and the song; the folder itself is no file.
        QCOMPARE(result.text, QString("removed 5 file(s) (%1) from 3 trash folder(s)")
                                  .arg(QLocale::c().formattedDataSize(1000 + 24 + 2000 + 3000)));
        for (const QString& folder : trash.folders()) {
            for (const char* part : {"/files", "/info"})
                QVERIFY2(QDir(folder + part).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                         qPrintable(folder + part));
        }
        QVERIFY(!QFile::exists(home + "/directorysizes"));
        QVERIFY(QFile::exists(outside));
        QVERIFY(QFile::exists(root.filePath("loose/.Trash/" + uid + "/files/stays.txt")));

        QCOMPARE(carryOut(trash, Commands::Action::EmptyRecycleBin).text,
                 QString("removed 0 file(s) (0 bytes) from 3 trash folder(s)"));
    }

    // Only the user's own old files that nothing holds open go; another's file, a folder of another's, a link and what
    // it points to, a file in use and a file changed just now all stay.
    void onlyTheUsersOwnUnusedOldTemporaryFilesGo() {
        if (::geteuid() != 0)
            QSKIP("only root can give files to another user");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString tmp = root.filePath("tmp");
        const QString varTmp = root.filePath("var-tmp");
        const QString outside = root.filePath("outside.txt");
        QVERIFY(write(outside) && age(outside));
        const QStringList goes{tmp + "/old.log", tmp + "/own-folder/deep/old.bin", varTmp + "/cache.dat"};
        for (const QString& path : goes)
            QVERIFY(write(path, 100) && age(path));
        const QString recent = tmp + "/just-written.txt";
        const QString inUse = tmp + "/in-use.txt";
        const QString others = tmp + "/others.txt";
        const QString inOthersFolder = tmp + "/others-folder/mine-inside.txt";
        const QString link = tmp + "/link-out";
        QVERIFY(write(recent) && write(inUse) && age(inUse) && write(others) && age(others));
        QVERIFY(write(inOthersFolder) && age(inOthersFolder));
        QVERIFY(giveToNobody(others) && giveToNobody(tmp + "/others-folder"));
        QVERIFY(QFile::link(outside, link));
        QFile held(inUse);
        QVERIFY(held.open(QIODevice::ReadOnly));

        TemporaryFiles temporary({tmp, varTmp}, ::getuid());
        const SessionOperation::Result result = carryOut(temporary, Commands::Action::DeleteTemporaryFiles);
        QCOMPARE(result.status, Status::Ok);
        QCOMPARE(result.text, QString("removed 3 file(s) (300 bytes) from %1, %2; kept 1 in use, 1 changed in the last "
                                      "5 minutes")
                                  .arg(tmp, varTmp));
        for (const QString& path : goes)
            QVERIFY2(!QFile::exists(path), qPrintable(path));
        for (const QString& path : {recent, inUse, others, inOthersFolder, link, outside})
            QVERIFY2(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), qPrintable(path));
        QVERIFY(QFileInfo::exists(tmp + "/own-folder/deep")); // folders stay
    }

    // The display: nothing to act on, or no interface for it, is "not supported"; never a failure in disguise.
    void withoutADisplayOrAnInterfaceItIsNotSupported_data() {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("text");
        using Commands::Action;
        QTest::newRow("no display") << QStringList{} << int(Action::MonitorOff)
                                    << "the session names no display (neither DISPLAY nor WAYLAND_DISPLAY)";
        QTest::newRow("Wayland without GNOME's display configuration")
            << QStringList{"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0"} << int(Action::MonitorOff)
            << "this Wayland desktop offers no interface to switch the monitor (GNOME's "
               "org.gnome.Mutter.DisplayConfig)";
        QTest::newRow("Wayland clipboard without wl-copy")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "PATH=/nonexistent"} << int(Action::EmptyClipboard)
            << "emptying the clipboard on Wayland needs wl-copy (wl-clipboard)";
    }
    void withoutADisplayOrAnInterfaceItIsNotSupported() {
        QFETCH(QStringList, environment);
        QFETCH(int, action);
        QFETCH(QString, text);
        QProcessEnvironment session;
        for (const QString& variable : environment)
            session.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        const QByteArray path = qgetenv("PATH");
        if (session.contains("PATH"))
            qputenv("PATH", session.value("PATH").toLocal8Bit());
        DisplayControl display(QDBusConnection(QString("no bus")), session);
        const SessionOperation::Result result = carryOut(display, Commands::Action(action));
        qputenv("PATH", path);
        QCOMPARE(result.status, Status::Unsupported);
        QCOMPARE(result.text, text);
    }

    // On X11, against a real X server: the clipboard's owner loses it, and DPMS switches the monitor off and on.
    void onX11TheClipboardIsEmptiedAndTheMonitorSwitched() {
#ifndef TARNVEIL_TEST_X11
        QSKIP("built without libX11");
#else
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed (scripts/setup installs xvfb)");
        QProcess server;
        server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "+extension", "DPMS", "-screen", "0", "320x240x24"});
        QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, generousMs));
        const QString name = ":" + QString::fromLatin1(server.readLine()).trimmed();
        Display* display = XOpenDisplay(name.toLatin1().constData());
        QVERIFY(display);
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        XSync(display, False);
        QCOMPARE(XGetSelectionOwner(display, clipboard), window);

        QProcessEnvironment session;
        session.insert("DISPLAY", name);
        session.insert("XDG_SESSION_TYPE", "x11");
        DisplayControl control(QDBusConnection(QString("no bus")), session);
        const SessionOperation::Result emptied = carryOut(control, Commands::Action::EmptyClipboard);
        QCOMPARE(emptied.status, Status::Ok);
        QCOMPARE(emptied.text, "emptied the clipboard of " + name);
        QCOMPARE(XGetSelectionOwner(display, clipboard), Window(None));

        int event = 0;
        int error = 0;
        if (DisplayControl::hasDpms() && DPMSQueryExtension(display, &event, &error) && DPMSCapable(display)) {
            for (const auto& [action, level, text] :
                 {std::tuple{Commands::Action::MonitorOff, DPMSModeOff, QString("switched off through DPMS on ")},
                  std::tuple{Commands::Action::MonitorOn, DPMSModeOn, QString("switched on through DPMS on ")}}) {
                const SessionOperation::Result result = carryOut(control, action);
                QCOMPARE(result.status, Status::Ok);
                QCOMPARE(result.text, text + name);
                CARD16 now = 0;
                BOOL enabled = False;
                QVERIFY(DPMSInfo(display, &now, &enabled));
                QCOMPARE(int(now), int(level));
                QVERIFY(enabled);
            }
        } else {
            QCOMPARE(carryOut(control, Commands::Action::MonitorOff).status, Status::Unsupported);
        }
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        server.terminate();
        QVERIFY(server.waitForFinished(generousMs));
#endif
    }

    // The disc drive: the system's refusal is said as it is.
    void theDiscDriveSaysWhatTheSystemSaid() {
        QTemporaryDir root;
        QVERIFY(write(root.filePath("not-a-drive")));
        QCOMPARE(DiscDrive(root.filePath("missing")).move(true).text,
                 "cannot open " + root.filePath("missing") + ": No such file or directory");
        const SessionOperation::Result notADrive = DiscDrive(root.filePath("not-a-drive")).move(false);
        QCOMPARE(notADrive.status, Status::Refused);
        QCOMPARE(notADrive.text,
                 root.filePath("not-a-drive") + " did not close its tray: Inappropriate ioctl for device");
    }
};

QTEST_GUILESS_MAIN(TestSessionOperations)
#include "tst_sessionoperations.moc"
