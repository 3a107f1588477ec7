#include "settings/SettingsFolder.h"

#include "settings/SettingsFiles.h"

#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// A machine's folders: where a program is, what it ships, and the user's own folder (not made yet).
struct Machine {
    QTemporaryDir root;
    QString path(const QString& relative) const { return root.path() + u'/' + relative; }
    QString userFolder() const { return path(QStringLiteral("home/.config/Tarnveil/")); }
    bool put(const QString& relative, const QByteArray& bytes) const {
        return QDir().mkpath(QFileInfo(path(relative)).path()) && writeFileBytes(path(relative), bytes);
    }
};

} // namespace

class TestSettingsFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aWritableFolderBesideTheProgramIsUsedAsItIs() {
        Machine machine;
        QVERIFY(machine.put("portable/English.sml", "[TShutdown]\r\n"));
        QCOMPARE(chooseSettingsFolder(machine.path("portable/"), machine.userFolder()), machine.path("portable/"));
        QVERIFY(!QDir(machine.userFolder()).exists());
        QCOMPARE(QDir(machine.path("portable")).entryList(QDir::Files | QDir::Hidden), QStringList{"English.sml"});
    }

    void anInstalledProgramKeepsItsFilesInTheUsersFolder() {
        // Installed: a "bin" folder with the shipped languages in ../share. Root could write to "bin"
        // too, but an installed program never does.
        Machine machine;
        QVERIFY(machine.put("usr/bin/tarnveil-client", ""));
        QVERIFY(machine.put("usr/share/tarnveil-client/languages/English.sml", "shipped English"));
        QVERIFY(machine.put("usr/share/tarnveil-client/languages/Deutsch.sml", "shipped Deutsch"));
        QVERIFY(machine.put("usr/share/tarnveil-client/languages/Languages.ini", "[Deutsch]\r\nMins=Minuten\r\n"));
        QVERIFY(machine.put("usr/share/tarnveil-client/languages/README", "not a language"));
        // A file of the user's wins over the shipped one of the same name.
        QVERIFY(machine.put("home/.config/Tarnveil/Deutsch.sml", "the user's Deutsch"));

        QCOMPARE(chooseSettingsFolder(machine.path("usr/bin/"), machine.userFolder()), machine.userFolder());
        QCOMPARE(fileBytes(machine.userFolder() + "English.sml"), "shipped English");
        QCOMPARE(fileBytes(machine.userFolder() + "Deutsch.sml"), "the user's Deutsch");
        QCOMPARE(fileBytes(machine.userFolder() + "Languages.ini"), "[Deutsch]\r\nMins=Minuten\r\n");
        QVERIFY(!QFile::exists(machine.userFolder() + "README"));
        // The copies are the user's to complete, whatever the shipped files' permissions.
        QVERIFY(QFileInfo(machine.userFolder() + "English.sml").permissions() & QFile::WriteOwner);
        QCOMPARE(QDir(machine.path("usr/bin")).entryList(QDir::Files | QDir::Hidden), QStringList{"tarnveil-client"});

        // Later starts keep what the user has, completed or not.
        QVERIFY(writeFileBytes(machine.userFolder() + "English.sml", "completed by the user"));
        QCOMPARE(chooseSettingsFolder(machine.path("usr/bin/"), machine.userFolder()), machine.userFolder());
        QCOMPARE(fileBytes(machine.userFolder() + "English.sml"), "completed by the user");
    }

    void aReadOnlyFolderBesideTheProgramSendsTheFilesToTheUsersFolder() {
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders; the installed layout above covers root");
        Machine machine;
        QVERIFY(machine.put("unpacked/English.sml", "shipped English"));
        QVERIFY(QFile::setPermissions(machine.path("unpacked"), QFile::ReadOwner | QFile::ExeOwner));
        const QString chosen = chooseSettingsFolder(machine.path("unpacked/"), machine.userFolder());
        QFile::setPermissions(machine.path("unpacked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(chosen, machine.userFolder());
        QCOMPARE(fileBytes(machine.userFolder() + "English.sml"), "shipped English");
    }

    // A preset settings file beside a program in a folder nobody may write (a read-only mount, which binds root
    // too) is copied into the user's folder with the language files, so the preset address applies.
    void aPresetBesideAReadOnlyProgramReachesTheUsersFolder() {
        Machine machine;
        QVERIFY(QDir().mkpath(machine.path("unpacked")));
        SmallDisk disk(machine.path("unpacked"), 64 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        QVERIFY(machine.put("unpacked/English.sml", "shipped English"));
        QVERIFY(machine.put("unpacked/TarnveilC.ini", "[AutoShutdown]\r\nIP=10.1.2.3\r\n"));
        if (::mount(nullptr, QFile::encodeName(machine.path("unpacked")).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                    nullptr) != 0)
            QSKIP("the folder cannot be made read-only here");

        QCOMPARE(chooseSettingsFolder(machine.path("unpacked/"), machine.userFolder()), machine.userFolder());
        QCOMPARE(SettingsFiles(machine.userFolder()).serverAddress(), "10.1.2.3");
        QCOMPARE(fileBytes(machine.userFolder() + "English.sml"), "shipped English");
    }

    // A package update reaches the copies in the user's folder that are still what was shipped; a copy the user
    // changed, a file the user linked, and a copy made before the program kept its record are left alone.
    void shippedFilesFollowPackageUpdatesUntilTheUserChangesThem() {
        Machine machine;
        const QString shipped = "usr/share/tarnveil-client/languages/";
        const auto ship = [&](const char* name, const QByteArray& bytes) { return machine.put(shipped + name, bytes); };
        const auto start = [&] { return chooseSettingsFolder(machine.path("usr/bin/"), machine.userFolder()); };
        const auto own = [&](const char* name) { return fileBytes(machine.userFolder() + name); };
        QVERIFY(machine.put("usr/bin/tarnveil-client", ""));
        QVERIFY(ship("English.sml", "English 1") && ship("Deutsch.sml", "Deutsch 1") &&
                ship("Languages.ini", "list 1") && ship("Old.sml", "Old 2") && ship("Italiano.sml", "Italiano 1"));
        // From a version that kept no record: a copy of an older shipped file, and a link to the user's own file.
        QVERIFY(machine.put("home/.config/Tarnveil/Old.sml", "Old 1"));
        QVERIFY(machine.put("home/mine/Italiano.sml", "my Italiano"));
        QVERIFY(QFile::link(machine.path("home/mine/Italiano.sml"), machine.userFolder() + "Italiano.sml"));

        QCOMPARE(start(), machine.userFolder());
        QCOMPARE(own("English.sml"), "English 1");
        const auto line = [](const QByteArray& bytes, const char* name) {
            return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "  " + name + "\n";
        };
        QCOMPARE(own(shippedRecordName),
                 line("Deutsch 1", "Deutsch.sml") + line("English 1", "English.sml") + line("list 1", "Languages.ini"));

        // The user changes the German file; the program writes its choice into the list.
        QVERIFY(writeFileBytes(machine.userFolder() + "Deutsch.sml", "Deutsch 1, completed by the user"));
        QVERIFY(writeFileBytes(machine.userFolder() + "Languages.ini", "list 1\r\n[Settings]\r\nLanguage=Deutsch"));
        // The package is updated, and brings a new language.
        QVERIFY(ship("English.sml", "English 2") && ship("Deutsch.sml", "Deutsch 2") &&
                ship("Languages.ini", "list 2") && ship("Old.sml", "Old 3") && ship("Italiano.sml", "Italiano 2") &&
                ship("Francais.sml", "Francais 1"));
        QCOMPARE(start(), machine.userFolder());
        QCOMPARE(own("English.sml"), "English 2");
        QCOMPARE(own("Deutsch.sml"), "Deutsch 1, completed by the user");
        QCOMPARE(own("Languages.ini"), "list 1\r\n[Settings]\r\nLanguage=Deutsch");
        QCOMPARE(own("Francais.sml"), "Francais 1");
        QCOMPARE(own("Old.sml"), "Old 1");
        QVERIFY(QFileInfo(machine.userFolder() + "Italiano.sml").isSymLink());
        QCOMPARE(fileBytes(machine.path("home/mine/Italiano.sml")), "my Italiano");

        // The record followed: the next update reaches the English copy again.
        QVERIFY(ship("English.sml", "English 3"));
        QCOMPARE(start(), machine.userFolder());
        QCOMPARE(own("English.sml"), "English 3");
        QCOMPARE(own("Deutsch.sml"), "Deutsch 1, completed by the user");
        QVERIFY(own(shippedRecordName).contains(line("English 3", "English.sml")));
    }
};

QTEST_GUILESS_MAIN(TestSettingsFolder)
#include "tst_settingsfolder.moc"
