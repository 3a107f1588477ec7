/*
 * Tests how LanguageSelection turns a program folder's language files into names and names back
 * into files, using a temporary folder filled with typical and awkward entries. names() lists the
 * languages found in the folder, nameOf() strips the suffix from one file name, and fileFor() maps
 * a typed language name to a path inside the folder or refuses it. Each test builds a fresh
 * LanguageFolder and checks it was fully written before comparing results.
 */
#include "lang/LanguageSelection.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// Lets QTest data columns carry std::optional<QString>, where std::nullopt marks a name that
// fileFor must refuse.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A program folder with language files as users and other programs leave them.
struct LanguageFolder {
    QTemporaryDir directory;
    // Members initialise in declaration order: directory exists first, ready becomes false at the
    // first write or mkdir that fails, and languages is built last, after every entry is in place.
    bool ready = writeFileBytes(directory.filePath(u"Deutsch.sml"_s), "") &&
                 writeFileBytes(directory.filePath(u"Caps.SML"_s), "") &&
                 writeFileBytes(directory.filePath(u"a.sml.sml"_s), "") &&
                 writeFileBytes(directory.filePath(u".hidden.sml"_s), "") &&
                 writeFileBytes(directory.filePath(u"notes.txt"_s), "") &&
                 writeFileBytes(directory.filePath(u"Deutsch.sml.bak"_s), "") &&
                 QDir(directory.path()).mkdir(u"Folder.sml"_s) && QDir(directory.path()).mkdir(u"sub"_s) &&
                 writeFileBytes(directory.filePath(u"sub/Deutsch.sml"_s), "");
    // The trailing slash is added here, since directory.path() ends without one.
    LanguageSelection languages{directory.path() + u'/'};
};

} // namespace

class TestLanguageSelection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theListHoldsEveryLanguageFileWithoutItsSuffix() {
        LanguageFolder folder;
        QVERIFY(folder.ready);
        // Any letter case of the suffix is found but kept; directories and hidden files count too.
        QCOMPARE(folder.languages.names(),
                 (QStringList{u".hidden"_s, u"a"_s, u"Caps.SML"_s, u"Deutsch"_s, u"Folder"_s}));
        QTemporaryDir empty;
        QCOMPARE(LanguageSelection(empty.path() + u'/').names(), QStringList());
    }

    void aNameLosesEverySuffixOfExactlyThatSpelling_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("name");
        const auto row = [](const char* fileName, const char* name) { QTest::newRow(fileName) << fileName << name; };
        row("Deutsch.sml", "Deutsch");
        row("a.sml.sml", "a");
        // Removing each ".sml" from "x.smlx.sml" leaves "x" and "x", giving "xx": the suffix goes
        // wherever it appears, not only at the end.
        row("x.smlx.sml", "xx");
        row("Caps.SML", "Caps.SML");
        row(".sml", "");
        row("Magyar", "Magyar");
    }
    void aNameLosesEverySuffixOfExactlyThatSpelling() {
        QFETCH(QString, fileName);
        QFETCH(QString, name);
        QCOMPARE(LanguageSelection::nameOf(fileName), name);
    }

    void aNameMapsToItsFileInTheProgramFolder_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<std::optional<QString>>("file");
        const auto row = [](const char* language, std::optional<QString> file) {
            QTest::newRow(language) << QString::fromUtf8(language) << file;
        };
        row("Deutsch", u"Deutsch.sml"_s);
        row("deutsch", u"Deutsch.sml"_s); // another letter case names the file that is there
        row("DEUTSCH", u"Deutsch.sml"_s);
        row("English", u"English.sml"_s); // missing: the pass creates it
        row("", u".sml"_s);
        row("a.sml", u"a.sml.sml"_s);
        row("Folder", u"Folder.sml"_s);
        row("sub/Deutsch", u"sub/Deutsch.sml"_s); // a folder below the program's
        row("sub\\Deutsch", u"sub\\Deutsch.sml"_s);
        row("sub/deutsch", u"sub/Deutsch.sml"_s);
        row("sub/Neu", u"sub/Neu.sml"_s);
        // Absolute paths, drive prefixes and any ".." that leaves the folder are refused, with
        // either kind of separator.
        row(".", std::nullopt);
        row("/etc/passwd", std::nullopt);
        row("\\server\\share\\x", std::nullopt);
        row("C:Deutsch", std::nullopt);
        row("c:\\Deutsch", std::nullopt);
        row("../Deutsch", std::nullopt);
        row("sub/../../Deutsch", std::nullopt);
        row("sub\\..\\..\\Deutsch", std::nullopt);
        row("..", std::nullopt);
    }
    void aNameMapsToItsFileInTheProgramFolder() {
        QFETCH(QString, language);
        QFETCH(std::optional<QString>, file);
        // A fresh folder per row keeps one row's outcome from affecting the next.
        LanguageFolder folder;
        QVERIFY(folder.ready);
        QCOMPARE(folder.languages.fileFor(language), file);
    }
};

QTEST_GUILESS_MAIN(TestLanguageSelection)
#include "tst_languageselection.moc"
