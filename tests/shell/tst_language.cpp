/*
 * Drives the main window's language box the way a user would and checks which language file is
 * applied, which files appear on disk and what is saved to Languages.ini. Each test builds a
 * temporary program directory, either written by hand through LanguageDirectory or copied from the
 * shipped translations. It then starts the window on that directory through Start or
 * StartedWindow, sends keys to whatever widget has focus, and counts switches with a QSignalSpy on
 * TsmlLangRes::languageApplied. Tests that depend on the system code page rerun themselves in a
 * child process with LC_ALL set, and only the child performs the checks.
 */
#include "lang/SMLFormLangRes.h"
#include "shell/Main.h"
#include "widgets/Controls.h"
#include "widgets/TComboBox.h"
#include "widgets/TLMDSpinEdit.h"

#include "platform/AnsiCodec.h"
#include "settings/IniFile.h"

#include "support/ChildProcess.h"
#include "support/StartedWindow.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A directory with a German language file and a language list that names its word for "minutes".
struct LanguageDirectory {
    // The files live only as long as this member, so every test keeps the struct in scope for as
    // long as the window runs on it.
    QTemporaryDir directory;
    // Members initialise in declaration order, so directory exists before this runs; ready is
    // false if either write fails, and every test checks it before starting. The list selects
    // Magyar, so the window starts in Hungarian, while the lower-case [deutsch] section holds the
    // Mins word that the tests expect to see after switching to Deutsch.
    bool ready = writeFileBytes(directory.filePath("Deutsch.sml"), "[TShutdown]\r\nConnect_Caption=Verbinden\r\n") &&
                 writeFileBytes(directory.filePath("Languages.ini"),
                                "[Settings]\r\nLanguage=Magyar\r\n[deutsch]\r\nMins=pro Minute\r\n");
    QString path(const QString& name) const { return directory.filePath(name); }
};

// The window started on a directory, the language box clicked into as a person would; keys then go to
// the focus widget, which is the box itself, never its line edit.
struct Start : StartedWindow {
    // Stays false if the window did not start or the click did not land in the box; tests assert
    // it first, because keys would otherwise reach some other widget.
    bool focused = false;
    explicit Start(const QString& directory)
        : StartedWindow(directory) {
        // The && keeps clickInto from running on a window that failed to start.
        focused = started && clickInto(form->langCB);
    }
    // The editable box's line edit: text, caret and selection are read here, although the keys
    // themselves go to the box.
    QLineEdit* box() const { return form->langCB->lineEdit(); }
};

// A key by name, as the rows of a table write it: "Home", "S-Left" (with Shift), "Backspace".
void pressNamedKey(const QString& name) {
    // Built once on first use. Only these six names are known; any other name fails the running
    // test through QVERIFY2 with the name as the message, and QVERIFY2 returns from this helper
    // only.
    static const QHash<QString, Qt::Key> keys = {
        {"Home", Qt::Key_Home},           {"End", Qt::Key_End},       {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right},
        {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete},
    };
    // "S-Left" gives shift true and key "Left"; a plain "Left" gives shift false and the same key.
    const bool shift = name.startsWith("S-");
    const QString key = shift ? name.mid(2) : name;
    QVERIFY2(keys.contains(key), qPrintable(name));
    pressKey(keys.value(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
}

} // namespace

// Each private slot is one test case, and a slot with a _data twin runs once for every row its
// twin adds.
class TestLanguage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only constructs the form on an empty directory, passed with a trailing slash, with no list
    // and no language file; the form must write Magyar.sml itself.
    void theFirstPassWritesTheMissingHungarianFile() {
        QTemporaryDir directory;
        RecordingPresenter presenter;
        const TShutdown form(directory.path() + u'/', presenter);
        // The built-in texts, in the order the window builds its controls, CR LF, Windows-1250.
        const QByteArray expected = fileBytes(QStringLiteral(TARNVEIL_TEST_DATA_DIR "/Magyar.sml"));
        // An empty golden file would make the comparison below prove nothing.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(fileBytes(directory.filePath("Magyar.sml")), expected);
    }

    // One row per shipped language, tagged with its name, giving the Connect caption and the
    // PingTime suffix the window must show.
    void theShippedTranslationsAreComplete_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("connect");
        QTest::addColumn<QString>("suffix");
        const auto row = [](const char* language, const char* connect, const char* suffix) {
            QTest::newRow(language) << QString::fromUtf8(language) << QString::fromUtf8(connect)
                                    << QString::fromUtf8(suffix);
        };
        row("English", "Connect", " minutes");
        row("Deutsch", "Verbinden", " Minuten");
        row("Magyar", "Csatlakozás", " percenként");
    }
    void theShippedTranslationsAreComplete() {
        QFETCH(QString, language);
        QFETCH(QString, connect);
        QFETCH(QString, suffix);
        QTemporaryDir directory;
        const QDir shipped(QStringLiteral(TARNVEIL_LANGUAGES_DIR));
        // Copies every file of the shipped languages directory, so the window sees exactly the
        // shipped set.
        for (const QString& name : shipped.entryList(QDir::Files))
            QVERIFY(QFile::copy(shipped.filePath(name), directory.filePath(name)));
        // Read before start-up so that any rewrite can be detected. It is empty when the language
        // has no file, and the byte comparison at the end is then skipped.
        const QByteArray before = fileBytes(directory.filePath(language + ".sml"));
        // The shipped files are UTF-16LE with the byte-order mark.
        QVERIFY(before.isEmpty() || before.startsWith("\xFF\xFE"));
        // For English the list is left exactly as shipped.
        if (language != "English")
            IniFile(directory.filePath("Languages.ini")).writeString("Settings", "Language", language);
        Start start(directory.path());
        QVERIFY(start.focused);
        QCOMPARE(start->Connect->text(), connect);
        QCOMPARE(start->PingTime->suffix(), suffix);
        // Nothing had to be written back: the file holds every text the window has.
        if (!before.isEmpty())
            QCOMPARE(fileBytes(directory.filePath(language + ".sml")), before);
    }

    // Five names ending in ".sml" in various ways, plus a directory named Folder.sml. Magyar also
    // shows in the list because start-up creates Magyar.sml. The expected order ignores letter
    // case, which is why "a" comes before "Caps.SML"; English.sml.txt and notes.txt are left out
    // because they do not end in ".sml".
    void theListHoldsTheLanguageFilesFound() {
        QTemporaryDir directory;
        for (const char* name : {"Deutsch.sml", "a.sml.sml", "Caps.SML", "English.sml.txt", "notes.txt"})
            QVERIFY(writeFileBytes(directory.filePath(name), ""));
        QVERIFY(QDir(directory.path()).mkdir("Folder.sml"));
        Start start(directory.path());
        QVERIFY(start.focused);
        // Found in any letter case, directories too; ".sml" removed wherever it stands, in its own case only.
        QCOMPARE(start->langCB->items(), (QStringList{"a", "Caps.SML", "Deutsch", "Folder", "Magyar"}));
    }

    void typingAPrefixCompletesAppliesAndSaves() {
        LanguageDirectory directory;
        QVERIFY(directory.ready);
        Start start(directory.directory.path());
        QVERIFY(start.focused);
        QCOMPARE(start->Connect->text(), "Csatlakozás");
        // Ctrl+A selects the whole "Magyar", so the typed letter replaces it instead of being
        // inserted.
        pressKey(Qt::Key_A, Qt::ControlModifier);
        typeKeys("D");
        QCOMPARE(start.box()->text(), "Deutsch");
        // The completed tail stays selected, so the next letter typed overwrites it.
        QCOMPARE(start.box()->selectedText(), "eutsch");
        QCOMPARE(start->Connect->text(), "Verbinden");
        QCOMPARE(start->PingTime->suffix(), " pro Minute");
        // The switch is saved at once, as the first line of the list in its CR LF form.
        QVERIFY(fileBytes(directory.path("Languages.ini")).startsWith("[Settings]\r\nLanguage=Deutsch\r\n"));
        // The next letter that still fits the same item changes nothing, so it is no new switch.
        QSignalSpy passes(start->sml, &TsmlLangRes::languageApplied);
        typeKeys("e");
        QCOMPARE(start.box()->text(), "Deutsch");
        QCOMPARE(passes.size(), 0);
        // Completion turned each prefix into an existing name before any switch, so neither prefix
        // got a language file of its own.
        for (const char* name : {"D.sml", "De.sml"})
            QVERIFY2(!QFile::exists(directory.path(name)), name);
    }

    // Typing edits where the caret is, as in any edit; only typing at the end completes from the list.
    void typingGoesWhereTheCaretIs_data() {
        QTest::addColumn<bool>("byTab");         // the focus comes by the Tab key from the address, else by a click
        QTest::addColumn<QString>("typedFirst"); // typed into the emptied box
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<QString>("edit"); // a character, or "Backspace" or "Delete"
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("file"); // the language file in force afterwards
        const auto row = [](const char* tag, bool byTab, const char* typedFirst, const QStringList& moves,
                            const char* edit, const char* text, int caret, const char* selected, const char* file) {
            QTest::newRow(tag) << byTab << QString(typedFirst) << moves << QString(edit) << QString(text) << caret
                               << QString(selected) << QString(file);
        };
        // "xy" matches no listed name and stays as typed. In every row the expected file is the
        // resulting text plus ".sml", so the new text is applied exactly as it stands.
        row("at the start", false, "xy", {"Home"}, "Z", "Zxy", 1, "", "Zxy.sml");
        row("at the end", false, "xy", {"Home", "End"}, "Z", "xyZ", 3, "", "xyZ.sml");
        row("after a step left", false, "xy", {"Left"}, "Z", "xZy", 2, "", "xZy.sml");
        row("after a step right", false, "xy", {"Home", "Right"}, "Z", "xZy", 2, "", "xZy.sml");
        // Home, Right and two Shift+Right select "xy" inside "wxyz"; typing Q replaces them,
        // giving "wQz" with the caret after Q.
        row("over a selection inside", false, "wxyz", {"Home", "Right", "S-Right", "S-Right"}, "Q", "wQz", 2, "",
            "wQz.sml");
        // Home then Shift+End selects all of "xy", so the typed d lands at an empty end and
        // completes. The result is "deutsch" in the case typed, with "eutsch" selected and the
        // caret at 7, and the existing Deutsch.sml is the file applied.
        row("over a selection to the end", false, "xy", {"Home", "S-End"}, "d", "deutsch", 7, "eutsch", "Deutsch.sml");
        // D at the start has "xy" after it, so it is not at the end and nothing completes.
        row("no completion before other text", false, "xy", {"Home"}, "D", "Dxy", 1, "", "Dxy.sml");
        // The typed D first completes to "Deutsch"; X then goes in before it, without completion.
        row("before a completed name", false, "D", {"Home"}, "X", "XDeutsch", 1, "", "XDeutsch.sml");
        // Left moves the caret between y and z, and Backspace removes y: "xz", caret 1.
        row("backspace inside", false, "xyz", {"Left"}, "Backspace", "xz", 1, "", "xz.sml");
        row("delete inside", false, "xyz", {"Home"}, "Delete", "yz", 0, "", "yz.sml");
        // The same selection as the "wQz" row, removed by Backspace, leaves "wz" with the caret at
        // 1.
        row("backspace over a selection", false, "wxyz", {"Home", "Right", "S-Right", "S-Right"}, "Backspace", "wz", 1,
            "", "wz.sml");
        // Reaching the box by Tab selects its whole text, so Z replaces "xy"; no listed name
        // starts with Z, so nothing completes.
        row("tabbed in: all selected", true, "xy", {}, "Z", "Z", 1, "", "Z.sml");
        row("tabbed in, then home", true, "xy", {"Home"}, "Z", "Zxy", 1, "", "Zxy.sml");
        // End cancels the Tab selection; M at the end could complete, but no listed name starts
        // with "xyM".
        row("tabbed in, then end", true, "xy", {"End"}, "M", "xyM", 3, "", "xyM.sml");
    }
    void typingGoesWhereTheCaretIs() {
        QFETCH(bool, byTab);
        QFETCH(QString, typedFirst);
        QFETCH(QStringList, moves);
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, selected);
        QFETCH(QString, file);
        LanguageDirectory directory;
        QVERIFY(directory.ready);
        Start start(directory.directory.path());
        QVERIFY(start.focused);
        // Empties the box by selecting everything, so the typed text replaces "Magyar".
        pressKey(Qt::Key_A, Qt::ControlModifier);
        typeKeys(typedFirst);
        if (byTab) {
            // Clicking the address edit and pressing Tab brings the focus back. The check accepts
            // the box itself or any widget inside it.
            QVERIFY(clickInto(start->IP_Edit));
            pressKey(Qt::Key_Tab);
            QVERIFY(start->langCB->isAncestorOf(QApplication::focusWidget()) ||
                    QApplication::focusWidget() == start->langCB);
        }
        for (const QString& move : moves)
            pressNamedKey(move);
        // Created only after the setup keys, so it counts the final edit alone.
        QSignalSpy passes(start->sml, &TsmlLangRes::languageApplied);
        // A single character is typed as text; longer names are keys from the pressNamedKey table.
        if (edit.size() == 1)
            typeKeys(edit);
        else
            pressNamedKey(edit);
        QCOMPARE(start.box()->text(), text);
        QCOMPARE(start.box()->cursorPosition(), caret);
        QCOMPARE(start.box()->selectedText(), selected);
        // The edit is one switch, to the text as it now stands, which is saved.
        QCOMPARE(passes.size(), 1);
        // The applied file name is the text plus ".sml". When a listed name matches regardless of
        // case, it is that file's own spelling, as the Deutsch row shows.
        QCOMPARE(start->sml->langFileName(), file);
        // Compared as Latin-1 bytes, which holds here because every row's text is ASCII.
        QVERIFY(fileBytes(directory.path("Languages.ini"))
                    .startsWith("[Settings]\r\nLanguage=" + text.toLatin1() + "\r\n"));
    }

    void pickingWithTheArrowKeysAppliesEachLanguage() {
        LanguageDirectory directory;
        QVERIFY(directory.ready);
        Start start(directory.directory.path());
        QVERIFY(start.focused);
        // Deutsch.sml was written by LanguageDirectory, and Magyar.sml is created at start-up.
        QCOMPARE(start->langCB->items(), (QStringList{"Deutsch", "Magyar"}));
        QSignalSpy passes(start->sml, &TsmlLangRes::languageApplied);
        start->langCB->setCurrentIndex(1);
        QCOMPARE(passes.size(), 0); // set from code: no switch
        // Up from Magyar at index 1 goes to Deutsch and applies it; the Down below returns to
        // Magyar, for two switches in all.
        pressKey(Qt::Key_Up);
        QCOMPARE(start.box()->text(), "Deutsch");
        QCOMPARE(start->Connect->text(), "Verbinden");
        pressKey(Qt::Key_Down);
        QCOMPARE(passes.size(), 2);
        // The list written here has no section for Magyar, and the expected suffix is then "
        // minutes".
        QCOMPARE(start->PingTime->suffix(), " minutes");
    }

    void enterAndLeavingTheBoxAreNoSwitch() {
        LanguageDirectory directory;
        QVERIFY(directory.ready);
        Start start(directory.directory.path());
        QVERIFY(start.focused);
        pressKey(Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A and the single letter replace the box's text with the completed "magyar".
        typeKeys("m"); // "magyar": the listed "Magyar" completed in the letter case typed
        QCOMPARE(start.box()->text(), "magyar");
        // With the list removed, any save on Return or Tab would recreate it, so a stray save
        // shows up as the file existing again.
        QVERIFY(QFile::remove(directory.path("Languages.ini")));
        QSignalSpy passes(start->sml, &TsmlLangRes::languageApplied);
        // Neither Return nor leaving the box by Tab may apply or save the text already in force.
        pressKey(Qt::Key_Return);
        pressKey(Qt::Key_Tab);
        QVERIFY(!start->langCB->hasFocus());
        QCOMPARE(passes.size(), 0);
        QVERIFY(!QFile::exists(directory.path("Languages.ini")));
    }

    void everyTypedBeginningOfAnUnknownNameIsASwitch() {
        LanguageDirectory directory;
        QVERIFY(directory.ready);
        Start start(directory.directory.path());
        QVERIFY(start.focused);
        pressKey(Qt::Key_A, Qt::ControlModifier);
        // Each character of an unknown name is applied on its own, so both "X" and "Xy" leave a
        // file behind.
        typeKeys("Xy");
        QVERIFY(QFile::exists(directory.path("X.sml")));
        QVERIFY(QFile::exists(directory.path("Xy.sml")));
        // Backspace and an empty box switch too; the empty name uses the file ".sml".
        pressKey(Qt::Key_Backspace);
        pressKey(Qt::Key_Backspace);
        QCOMPARE(start.box()->text(), "");
        QSignalSpy passes(start->sml, &TsmlLangRes::languageApplied);
        // The box is already empty, so this Backspace changes no text, yet it still counts as one
        // switch, to the empty name.
        pressKey(Qt::Key_Backspace);
        QCOMPARE(passes.size(), 1);
        QVERIFY(QFile::exists(directory.path(".sml")));
        QCOMPARE(start->PingTime->suffix(), " minutes");
        // The saved name is empty: nothing follows "Language=".
        QVERIFY(fileBytes(directory.path("Languages.ini")).startsWith("[Settings]\r\nLanguage=\r\n"));
    }

    void aNameThatLeadsOutOfTheDirectoryAppliesNoFile() {
        QTemporaryDir outer;
        // The program directory sits inside outer, so any name beginning with ".." would reach
        // outer.
        QVERIFY(QDir(outer.path()).mkdir("program"));
        const QString programDirectory = outer.filePath("program");
        // The list names "../evil" and gives that name a section of its own, so the start-up
        // applies the section's Mins while refusing the file.
        QVERIFY(writeFileBytes(programDirectory + "/Languages.ini",
                               "[Settings]\r\nLanguage=../evil\r\n[../evil]\r\nMins=x\r\n"));
        Start start(programDirectory);
        QVERIFY(start.focused);
        // The file in force stays Magyar.sml instead of anything under "../evil".
        QCOMPARE(start->sml->langFileName(), "Magyar.sml");
        QCOMPARE(start->PingTime->suffix(), " x"); // the rest of the switch runs
        QVERIFY(!QFile::exists(outer.filePath("evil.sml")));

        pressKey(Qt::Key_A, Qt::ControlModifier);
        // Typing yields the names ".", "..", "..\" and "..\x" in turn. None of them may create a
        // file in outer, and the first two may not create "..sml" or "...sml" in the program
        // directory.
        typeKeys("..\\x");
        for (const char* name : {"evil.sml", ".sml", "x.sml", "..\\x.sml"})
            QVERIFY2(!QFile::exists(outer.filePath(name)), name);
        QVERIFY(!QFile::exists(programDirectory + "/..sml"));
        QVERIFY(!QFile::exists(programDirectory + "/...sml"));
        // The presenter's boxes list stays empty through all of these names.
        QVERIFY(start.presenter.boxes.isEmpty());
    }

    void aNameWithAFolderBelowTheProgramsUsesTheFileThere() {
        QTemporaryDir directory;
        QVERIFY(QDir(directory.path()).mkdir("more"));
        QVERIFY(writeFileBytes(directory.filePath("more/Deutsch.sml"), "[TShutdown]\r\nConnect_Caption=Verbinden\r\n"));
        // The saved name holds a subfolder, written with a backslash, and the file exists only
        // inside that folder.
        QVERIFY(writeFileBytes(directory.filePath("Languages.ini"), "[Settings]\r\nLanguage=more\\Deutsch\r\n"));
        Start start(directory.path());
        QVERIFY(start.started);
        // The saved name and the language in force agree: the file in the folder is applied and kept.
        QCOMPARE(start->Connect->text(), "Verbinden");
        QVERIFY(fileBytes(directory.filePath("Languages.ini")).startsWith("[Settings]\r\nLanguage=more\\Deutsch\r\n"));
        // No copy of the file appears at the top level.
        QVERIFY(!QFile::exists(directory.filePath("Deutsch.sml")));
        // The file had only Connect_Caption; finding Disconnect_Caption shows that the missing
        // texts were written back into the file in the folder.
        QVERIFY(fileBytes(directory.filePath("more/Deutsch.sml")).contains("Disconnect_Caption="));
    }

    void aNameInAnotherLetterCaseUsesTheFileThatIsThere() {
        {
            // What is typed keeps its letter case; the completion adds the rest of the listed name.
            LanguageDirectory directory;
            QVERIFY(directory.ready);
            Start start(directory.directory.path());
            QVERIFY(start.focused);
            pressKey(Qt::Key_A, Qt::ControlModifier);
            typeKeys("d");
            QCOMPARE(start.box()->text(), "deutsch");
            QCOMPARE(start->Connect->text(), "Verbinden");
            // Completion used the listed Deutsch.sml, so no lower-case twin is created.
            QVERIFY(!QFile::exists(directory.path("deutsch.sml")));
        }
        LanguageDirectory directory;
        QVERIFY(directory.ready);
        // Rewrites the list so that the saved name is "deutsch" in lower case.
        QVERIFY(writeFileBytes(directory.path("Languages.ini"), "[Settings]\r\nLanguage=deutsch\r\n"));
        Start start(directory.directory.path());
        QVERIFY(start.focused);
        QCOMPARE(start->Connect->text(), "Verbinden");
        QVERIFY(!QFile::exists(directory.path("deutsch.sml")));
        // After start-up the box shows the name of the file in force.
        QCOMPARE(start.box()->text(), "Deutsch");
    }

    // A user names a language in the letters of the system's language: the name is saved in the system's code
    // page, and after a restart the same language applies.
    void aNameInTheLocalesOwnLettersSurvivesARestart_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("connect");
        QTest::addColumn<int>("codePage");
        // The code page column is what AnsiCodec::system() must report under that locale; the
        // child checks this before anything else.
        QTest::newRow("Spanish") << "es_ES.UTF-8"
                                 << "Español"
                                 << "esp"
                                 << "Conectar" << 1252;
        QTest::newRow("Greek") << "el_GR.UTF-8"
                               << "Ελληνικά"
                               << "ελλ"
                               << "Σύνδεση" << 1253;
    }
    void aNameInTheLocalesOwnLettersSurvivesARestart() {
        QFETCH(QString, locale);
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, connect);
        QFETCH(int, codePage);
        // The parent only starts a child with LC_ALL set for this row and reports the child's
        // result and output.
        if (!isTestChild()) {
            const ChildOutcome child =
                runTestChild(QTest::currentTestFunction(), {{"LC_ALL", locale}}, QTest::currentDataTag());
            QVERIFY2(child.passed, qPrintable(child.output));
            return;
        }
        const AnsiCodec& codec = AnsiCodec::system();
        QCOMPARE(codec.codePage(), codePage);
        QTemporaryDir directory;
        // The language file is encoded with the system code page.
        QVERIFY(writeFileBytes(directory.filePath(name + ".sml"),
                               codec.encode("[TShutdown]\r\nConnect_Caption=" + connect + "\r\n")));
        {
            Start start(directory.path());
            QVERIFY(start.focused);
            pressKey(Qt::Key_A, Qt::ControlModifier);
            typeKeys(typed);
            // The typed letters are kept and the rest of the listed name is appended: "esp" plus
            // "añol" gives "español", and "ελλ" plus "ηνικά" gives "ελληνικά".
            QCOMPARE(start.box()->text(), typed + name.mid(typed.size()));
            QCOMPARE(start->Connect->text(), connect);
            // The saved name is in the code page's bytes, not in UTF-8.
            QVERIFY(fileBytes(directory.filePath("Languages.ini"))
                        .startsWith("[Settings]\r\nLanguage=" + codec.encode(typed + name.mid(typed.size())) + "\r\n"));
        }
        // The first window was destroyed at the end of the block above, so starting a new one on
        // the same directory acts as a restart.
        StartedWindow again(directory.path());
        QVERIFY(again.started);
        QCOMPARE(again->Connect->text(), connect);
        // After the restart the box shows the listed file's own spelling, "Español", not the typed
        // "español".
        QCOMPARE(again->langCB->currentText(), name);
        // No file under a name the code page mangled ("Espa?ol.sml").
        const QStringList files = QDir(directory.path()).entryList({"*.sml"}, QDir::Files);
        QCOMPARE(files.size(), 3); // with the Hungarian and English files the start-up creates
        QVERIFY(files.contains(name + ".sml"));
    }

    // The shipped German file reads the same under every code page, and the Hungarian file the start-up creates
    // keeps every letter: in code page 1250 as it always was, byte for byte, in any other as UTF-16LE.
    void theLanguagesKeepTheirLettersUnderEveryCodePage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("codePage");
        QTest::newRow("Hungarian") << "hu_HU.UTF-8" << 1250;
        QTest::newRow("English") << "en_US.UTF-8" << 1252;
        QTest::newRow("Greek") << "el_GR.UTF-8" << 1253;
        QTest::newRow("Japanese") << "ja_JP.UTF-8" << 932;
    }
    void theLanguagesKeepTheirLettersUnderEveryCodePage() {
        QFETCH(QString, locale);
        QFETCH(int, codePage);
        if (!isTestChild()) {
            const ChildOutcome child =
                runTestChild(QTest::currentTestFunction(), {{"LC_ALL", locale}}, QTest::currentDataTag());
            QVERIFY2(child.passed, qPrintable(child.output));
            return;
        }
        // The child must really run under the expected code page, or the rest would test the wrong
        // case.
        QCOMPARE(AnsiCodec::system().codePage(), codePage);
        QTemporaryDir directory;
        const QDir shipped(QStringLiteral(TARNVEIL_LANGUAGES_DIR));
        for (const QString& name : shipped.entryList(QDir::Files))
            QVERIFY(QFile::copy(shipped.filePath(name), directory.filePath(name)));
        // Written through IniFile, so the list keeps the form that the program writes.
        IniFile(directory.filePath("Languages.ini")).writeString("Settings", "Language", "Deutsch");
        {
            StartedWindow start(directory.path());
            QVERIFY(start.started);
            // German captions with ä and ö must come through intact whatever the system code page
            // is.
            QCOMPARE(start->IPing->property("Caption").toString(), "Dateiwächter");
            QCOMPARE(start->BitBtn2->property("Caption").toString(), "Temporäre Dateien löschen");
            QCOMPARE(start->PingTime->suffix(), " Minuten");
        }
        const QByteArray golden = fileBytes(QStringLiteral(TARNVEIL_TEST_DATA_DIR "/Magyar.sml"));
        const QByteArray created = fileBytes(directory.filePath("Magyar.sml"));
        // Under 1250 the created file must equal the golden file exactly. Otherwise only its first
        // two bytes are checked here, and its content is checked by reading it back below.
        if (codePage == 1250)
            QCOMPARE(created, golden);
        else
            QVERIFY(created.startsWith("\xFF\xFE"));
        const IniFile magyar(directory.filePath("Magyar.sml"));
        // Every key=value line of the golden file, decoded as 1250, must read back the same from
        // the created file. A missing key returns "<missing>" and fails.
        for (const QString& line : AnsiCodec(1250).decode(golden).split("\r\n", Qt::SkipEmptyParts)) {
            const qsizetype equals = line.indexOf('=');
            // A position above zero skips the section header and any line without a key before
            // "=".
            if (equals > 0)
                QCOMPARE(magyar.readString("TShutdown", line.first(equals), "<missing>"), line.sliced(equals + 1));
        }
    }

    void aSwitchThatCannotSaveReportsIt() {
        LanguageDirectory directory;
        QVERIFY(directory.ready);
        Start start(directory.directory.path());
        QVERIFY(start.focused);
        QVERIFY(QFile::remove(directory.path("Languages.ini")));
        // A directory in place of Languages.ini makes the save fail.
        QVERIFY(QDir(directory.directory.path()).mkdir("Languages.ini"));
        pressKey(Qt::Key_A, Qt::ControlModifier);
        typeKeys("D");
        // The failure is reported exactly once, with the list's full path, and the switch itself
        // still takes effect.
        QCOMPARE(start.presenter.errors(),
                 QStringList{QStringLiteral("Unable to write to %1.").arg(directory.path("Languages.ini"))});
        QCOMPARE(start->Connect->text(), "Verbinden");
    }
};

// Generates main(), which creates the QApplication and runs every slot above.
QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
