#include "settings/SettingsFolder.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestSettingsFolder)
#include "tst_settingsfolder.moc"
