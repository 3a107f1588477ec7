// The translation pass over a form, a frame and a data module: which elements it visits, in which
// order it writes a fresh language file, and which setting changes start it.

#include "lang/SMLFormLangRes.h"
#include "platform/Errors.h"
#include "widgets/Controls.h"
#include "widgets/TComboBox.h"
#include "widgets/TDBGrid.h"
#include "widgets/TForm.h"
#include "widgets/THeaderControl.h"
#include "widgets/TListView.h"
#include "widgets/TTreeView.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "support/TestFiles.h"

namespace {

// The keys of a language file, in file order, leaving out those that start with `skipPrefix`.
QStringList keysOf(const QByteArray& bytes, const QString& skipPrefix = QString()) {
    QStringList keys;
    for (const QByteArray& line : bytes.split('\n')) {
        // indexOf gives -1 for a section header such as "[TTestForm]\r" and for the empty piece
        // after the final newline; left(-1) then takes the whole line, but the equals > 0 test
        // drops it, as it drops a line that starts with "=". For "Btn_Caption=Go\r" the key is
        // "Btn_Caption", and the \r stays on the value side.
        const qsizetype equals = line.indexOf('=');
        // The keys the tests compare are plain ASCII, so reading them as Latin-1 gives the same
        // text whatever code page the file was written in.
        const QString key = QString::fromLatin1(line.left(equals));
        // An empty skipPrefix keeps every key. Tests pass "TestForm_" to drop the owner's own
        // font, caption and tab keys, so only the components' keys are left to compare.
        if (equals > 0 && (skipPrefix.isEmpty() || !key.startsWith(skipPrefix)))
            keys.append(key);
    }
    return keys;
}

} // namespace

// The owner: a form with a predictable font and caption and a string-list property of its own.
class TTestForm : public TForm {
    Q_OBJECT
    Q_PROPERTY(QStringList Tabs READ tabs WRITE setTabs)
public:
    // A fixed name, caption and font make the owner's keys predictable: the golden files expect a
    // "[TTestForm]" section and TestForm_FontName, TestForm_FontSize and TestForm_FontCharset
    // lines built from these values.
    TTestForm() {
        setObjectName(QStringLiteral("TestForm"));
        setWindowTitle(QStringLiteral("Ablak"));
        // Tahoma at 8 points shows up in the expected files as FontName=Tahoma, FontSize=8 and
        // FontCharset=1.
        setFont(QFont(QStringLiteral("Tahoma"), 8));
    }
    // Tabs is reached only by name, through the Q_PROPERTY above, when "Tabs" is listed in
    // StringsProperties. Each entry then gets an indexed key: TestForm_Tabs[0], TestForm_Tabs[1].
    QStringList tabs() const { return m_tabs; }
    void setTabs(const QStringList& tabs) { m_tabs = tabs; }

    // Names the component and registers it with the owner, but sets no parent. Components created
    // without a parent are therefore given setParent afterwards, so that the form deletes them.
    template <class Component> Component* add(Component* component, const QString& name) {
        component->setObjectName(name);
        addComponent(component);
        return component;
    }
    // An empty caption is allowed here; PicBtn uses one to show how empty texts are written and
    // read.
    TBitBtn* addButton(const QString& name, const QString& caption) {
        auto* button = add(new TBitBtn(this), name);
        button->setText(caption);
        return button;
    }

private:
    QStringList m_tabs;
};

// The frame owns and registers its own button. A form's pass that meets the frame must not reach
// FrameBtn (see frameOwnerAndFrameOnForm).
class TTestFrame : public TFrame {
    Q_OBJECT
public:
    TTestFrame() {
        setObjectName(QStringLiteral("TestFrame"));
        setFont(QFont(QStringLiteral("Tahoma"), 8));
        setToolTip(QStringLiteral("Frame hint"));
        button->setObjectName(QStringLiteral("FrameBtn"));
        button->setText(QStringLiteral("Inner"));
        addComponent(button);
    }
    // The default member initializer runs before the constructor body, so the constructor can
    // already name and register the button. The frame is its parent and deletes it.
    TBitBtn* button = new TBitBtn(this);
};

// It has no members: a data-module owner, for which the test expects a pass to be reported while
// no file is written.
class TTestModule : public TDataModule {
    Q_OBJECT
};

// Kinds a pass must skip, given a caption that would otherwise be translated.
class TCaptionTimer : public TTimer {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER m_caption)
    QString m_caption = QStringLiteral("tick");
};

// A plain QObject that carries a Caption property. skippedKinds expects no FileMenu_Caption key
// even though Caption is listed.
class TMenuItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER m_caption)
    QString m_caption = QStringLiteral("&File");
};

// A second language component with a Caption of its own. The pass run by "sml" must write no
// other_Caption key for it.
class TCaptionLangRes : public TsmlFormLangRes {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER m_caption)
public:
    using TsmlFormLangRes::TsmlFormLangRes;

private:
    QString m_caption = QStringLiteral("other");
};

class TestFormLangRes : public QObject {
    Q_OBJECT

private:
    // One directory serves the whole run; init empties it before each test, so no language file
    // carries over from one test to the next.
    QTemporaryDir m_dir;
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Named "sml", reading Lang.sml, not active yet.
    TsmlFormLangRes* makeLangRes(QObject* owner) {
        // The owner becomes the parent and deletes the component. Nothing runs until Active is
        // set, and passesPerPropertyWrite checks that writes made before that run no pass.
        auto* sml = new TsmlFormLangRes(owner, m_dir.path());
        sml->setObjectName(QStringLiteral("sml"));
        sml->setLangFileName(QStringLiteral("Lang.sml"));
        return sml;
    }

    // One of each element kind, each with a hint that must never be translated unless noted.
    void addElementKinds(TTestForm& form) {
        // Per elementKindsByFlags, Files' hint "lv" is never written whatever the flags, and
        // neither are the header's or the grid's hints. Dirs' hint is written only while tree
        // items are off.
        auto* list = form.add(new TListView(&form), QStringLiteral("Files"));
        list->setToolTip(QStringLiteral("lv"));
        list->addColumn(QStringLiteral("Col"));
        list->addItem(QStringLiteral("Item"), {QStringLiteral("Sub")});
        auto* tree = form.add(new TTreeView(&form), QStringLiteral("Dirs"));
        tree->setToolTip(QStringLiteral("tv"));
        // The inner call returns the root, so the tree is Root with one child Leaf, numbered
        // Dirs_ItemText[0] and [1].
        tree->addNode(tree->addNode(nullptr, QStringLiteral("Root")), QStringLiteral("Leaf"));
        auto* header = form.add(new THeaderControl(&form), QStringLiteral("Head"));
        header->setToolTip(QStringLiteral("hc"));
        header->addSection(QStringLiteral("Sect"));
        auto* grid = form.add(new TDBGrid(&form), QStringLiteral("Grid"));
        grid->setToolTip(QStringLiteral("dg"));
        grid->addColumn(QStringLiteral("Title"));
    }

    // A form built like the main window in shell/MainLayout.cpp, with every element kind.
    struct GoldenForm {
        // The form is destroyed with the struct and deletes its children. The pointers below are
        // only handles into it and are set by build.
        TTestForm form;
        TBitBtn* ok;
        TLabel* name;
        TListView* files;
        TTreeView* dirs;
        THeaderControl* head;
        TDBGrid* grid;
        TComboBox* choice;
        TEdit* input;
    };

    void build(GoldenForm& g) {
        TTestForm& form = g.form;
        // Because "Tabs" is in the design StringsProperties, both entries come right after the
        // owner's font keys in the golden file.
        form.setTabs({QStringLiteral("Első lap"), QStringLiteral("Második lap")});
        g.ok = form.addButton(QStringLiteral("OkBtn"), QStringLiteral("&OK"));
        g.name = form.add(new TLabel(&form), QStringLiteral("NameLbl"));
        g.name->setCaption(QStringLiteral("Név:"));
        g.name->setToolTip(QStringLiteral("Írja be a nevét"));
        // An empty caption: with IgnoreEmptyString on, the golden file has no PicBtn_Caption line,
        // yet everyKindOfElementIsApplied still expects PicBtn_Caption=Pic to be applied.
        form.addButton(QStringLiteral("PicBtn"), QString());
        g.files = form.add(new TListView(&form), QStringLiteral("Files"));
        g.files->setToolTip(QStringLiteral("lista"));
        g.files->addColumn(QStringLiteral("Név"));
        g.files->addColumn(QStringLiteral("Méret"));
        g.files->addItem(QStringLiteral("a.txt"), {QStringLiteral("1 kB"), QStringLiteral("szöveg")});
        // b.txt has no sub items, so only Files_ItemCaption[1] follows it, with no SubItem[1]
        // keys.
        g.files->addItem(QStringLiteral("b.txt"));
        g.dirs = form.add(new TTreeView(&form), QStringLiteral("Dirs"));
        QTreeWidgetItem* c = g.dirs->addNode(nullptr, QStringLiteral("C:"));
        // Windows is a child of C: and System32 a child of Windows. The golden file numbers nodes
        // depth-first across the whole tree: C: 0, Windows 1, System32 2, Temp 3, D: 4.
        g.dirs->addNode(g.dirs->addNode(c, QStringLiteral("Windows")), QStringLiteral("System32"));
        g.dirs->addNode(c, QStringLiteral("Temp"));
        g.dirs->addNode(nullptr, QStringLiteral("D:"));
        g.head = form.add(new THeaderControl(&form), QStringLiteral("Head"));
        g.head->addSection(QStringLiteral("Első"));
        g.head->addSection(QStringLiteral("Második"));
        g.grid = form.add(new TDBGrid(&form), QStringLiteral("Grid"));
        g.grid->addColumn(QStringLiteral("Kód"));
        g.grid->addColumn(QStringLiteral("Érték"));
        // A timer is named in the form but expected to give no key.
        form.add(new TTimer(&form), QStringLiteral("Clock"));
        g.choice = form.add(new TComboBox(&form), QStringLiteral("Choice"));
        g.choice->setItems({QStringLiteral("egy"), QStringLiteral("kettő")});
        // The edit has no hint, so with empty strings ignored it writes nothing, yet Input_Hint
        // from a file is still applied to it.
        g.input = form.add(new TEdit(&form), QStringLiteral("Input"));
    }

    // The settings the main window in shell/MainLayout.cpp gives its language component, Active last.
    TsmlFormLangRes* applyDesignSettings(QObject* owner, const QString& fileName) {
        // Properties are written by name, and Active comes last, so the writes before it run no
        // pass. IgnoreFormCaption keeps TestForm_Caption out of the golden file and keeps the
        // title "Ablak". AddBracket false leaves texts unbracketed. "Filter" and "ann_CB" match
        // nothing on this form.
        auto* sml = new TsmlFormLangRes(owner, m_dir.path());
        sml->setObjectName(QStringLiteral("sml"));
        sml->setProperty("LangFileName", fileName);
        sml->setProperty("IgnoreEmptyString", true);
        sml->setProperty("AutoCreateMode", true);
        sml->setProperty("AddBracket", false);
        sml->setProperty("Version", QStringLiteral("1.6"));
        sml->setProperty("StringProperties",
                         QStringList{QStringLiteral("Caption"), QStringLiteral("Hint"), QStringLiteral("Filter")});
        sml->setProperty("StringsProperties", QStringList{QStringLiteral("Tabs"), QStringLiteral("Items")});
        sml->setProperty("IgnoreControls", QStringList{QStringLiteral("ann_CB")});
        sml->setProperty("IgnoreFormCaption", true);
        sml->setProperty("IncludeListViewItems", true);
        sml->setProperty("IncludeListViewHead", true);
        sml->setProperty("IncludeTreeViewItems", true);
        sml->setProperty("Active", true);
        return sml;
    }

private Q_SLOTS:
    // Unset once, before the first test, and not restored afterwards.
    void initTestCase() {
        // Golden bytes are in Windows-1250, the code page used when the environment names none.
        qunsetenv("TARNVEIL_CODEPAGE");
    }

    // Runs before each test. removeRecursively deletes the directory itself, so mkpath makes it
    // again, at the same path m_dir still reports.
    void init() {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // Setting up a window: only the final Active write runs a pass, and it fills the missing file in the
    // order the pass meets the elements, each under the key later passes look it up by.
    void firstPassWritesEveryTextInOrder() {
        // The design settings end with Active. The file is absent beforehand, so that single pass
        // creates it.
        GoldenForm g;
        build(g);
        QVERIFY(!QFile::exists(file(QStringLiteral("Magyar.sml"))));
        TsmlFormLangRes* sml = applyDesignSettings(&g.form, QStringLiteral("Magyar.sml"));
        Q_UNUSED(sml);

        // Lines end in CRLF, and non-ASCII letters are single bytes of the code page. The grid's
        // "K\xF3" "d" is split because a hex escape takes every following hex digit, and d is one.
        // List items come before their own sub items; a hint follows its component's caption.
        const QByteArray expected = "[TTestForm]\r\n"
                                    "TestForm_FontName=Tahoma\r\n"
                                    "TestForm_FontSize=8\r\n"
                                    "TestForm_FontCharset=1\r\n"
                                    "TestForm_Tabs[0]=Els\xF5 lap\r\n"
                                    "TestForm_Tabs[1]=M\xE1sodik lap\r\n"
                                    "OkBtn_Caption=&OK\r\n"
                                    "NameLbl_Caption=N\xE9v:\r\n"
                                    "NameLbl_Hint=\xCDrja be a nev\xE9t\r\n"
                                    "Files_ColumnCaption[0]=N\xE9v\r\n"
                                    "Files_ColumnCaption[1]=M\xE9ret\r\n"
                                    "Files_ItemCaption[0]=a.txt\r\n"
                                    "Files_SubItem[0]Caption[0]=1 kB\r\n"
                                    "Files_SubItem[0]Caption[1]=sz\xF6veg\r\n"
                                    "Files_ItemCaption[1]=b.txt\r\n"
                                    "Dirs_ItemText[0]=C:\r\n"
                                    "Dirs_ItemText[1]=Windows\r\n"
                                    "Dirs_ItemText[2]=System32\r\n"
                                    "Dirs_ItemText[3]=Temp\r\n"
                                    "Dirs_ItemText[4]=D:\r\n"
                                    "Head_SectionsText[0]=Els\xF5\r\n"
                                    "Head_SectionsText[1]=M\xE1sodik\r\n"
                                    "Grid_ColumnsCaption[0]=K\xF3"
                                    "d\r\n"
                                    "Grid_ColumnsCaption[1]=\xC9rt\xE9k\r\n"
                                    "Choice_Items[0]=egy\r\n"
                                    "Choice_Items[1]=kett\xF5\r\n";
        QCOMPARE(fileBytes(file(QStringLiteral("Magyar.sml"))), expected);
        // Writing back changes nothing on screen.
        QCOMPARE(g.form.windowTitle(), QStringLiteral("Ablak"));
        // nodeText takes the same depth-first index as the Dirs_ItemText keys, so 2 is System32.
        QCOMPARE(g.dirs->nodeText(2), QStringLiteral("System32"));
    }

    // The file holds only some keys. Every element it lacks is expected to keep its built-in text,
    // and some keys it does hold must be ignored.
    void everyKindOfElementIsApplied() {
        QVERIFY(writeFileBytes(file(QStringLiteral("English.sml")), "[TTestForm]\r\n"
                                                                    "TestForm_FontName=Arial\r\n"
                                                                    "TestForm_Caption=Window\r\n"
                                                                    "TestForm_Hint=Form hint\r\n"
                                                                    "TestForm_Tabs[1]=Second page\r\n"
                                                                    "OkBtn_Caption=<Fine>\r\n"
                                                                    "NameLbl_Hint=Type your name\r\n"
                                                                    "PicBtn_Caption=Pic\r\n"
                                                                    "Files_Hint=never\r\n"
                                                                    "Files_ColumnCaption[1]=Size\r\n"
                                                                    "Files_ItemCaption[1]=second\r\n"
                                                                    "Files_SubItem[0]Caption[1]=text\r\n"
                                                                    "Dirs_ItemText[2]=Sys\r\n"
                                                                    "Dirs_ItemText[3]=Tmp\r\n"
                                                                    "Head_SectionsText[0]=First\r\n"
                                                                    "Grid_ColumnsCaption[1]=Value\r\n"
                                                                    "Choice_Items[1]=two\r\n"
                                                                    "Input_Hint=in\r\n"));
        GoldenForm g;
        build(g);
        applyDesignSettings(&g.form, QStringLiteral("English.sml"));

        QCOMPARE(g.form.font().family(), QStringLiteral("Arial"));
        // TestForm_Caption=Window is in the file, but IgnoreFormCaption keeps the title;
        // TestForm_Hint, by contrast, is applied.
        QCOMPARE(g.form.windowTitle(), QStringLiteral("Ablak"));
        QCOMPARE(g.form.toolTip(), QStringLiteral("Form hint"));
        QCOMPARE(g.form.tabs(), (QStringList{QStringLiteral("Első lap"), QStringLiteral("Second page")}));
        // The value "<Fine>" is applied without its angle brackets.
        QCOMPARE(g.ok->text(), QStringLiteral("Fine"));
        QCOMPARE(g.name->toolTip(), QStringLiteral("Type your name"));
        QCOMPARE(g.form.findChild<TBitBtn*>(QStringLiteral("PicBtn"))->text(), QStringLiteral("Pic"));
        // Files_Hint=never is in the file, but a list view's hint is not translated.
        QCOMPARE(g.files->toolTip(), QStringLiteral("lista"));
        QCOMPARE(g.files->columnCaption(1), QStringLiteral("Size"));
        QCOMPARE(g.files->itemCaption(1), QStringLiteral("second"));
        // Only sub item 1 of item 0 has a key, so sub item 0 keeps "1 kB".
        QCOMPARE(g.files->subItem(0, 0), QStringLiteral("1 kB"));
        QCOMPARE(g.files->subItem(0, 1), QStringLiteral("text"));
        QCOMPARE(g.dirs->nodeText(2), QStringLiteral("Sys"));
        QCOMPARE(g.dirs->nodeText(3), QStringLiteral("Tmp"));
        // The same node reached by path, C: to Windows to System32, confirms that index 2 follows
        // depth-first order.
        QCOMPARE(g.dirs->topLevelItem(0)->child(0)->child(0)->text(0), QStringLiteral("Sys"));
        QCOMPARE(g.head->sectionText(0), QStringLiteral("First"));
        QCOMPARE(g.grid->gridColumnTitle(1), QStringLiteral("Value"));
        QCOMPARE(g.choice->items(), (QStringList{QStringLiteral("egy"), QStringLiteral("two")}));
        QCOMPARE(g.input->toolTip(), QStringLiteral("in"));
    }

    // List views, tree views, header controls and grids get only their own elements, as the flags say.
    void elementKindsByFlags_data() {
        // Each row lists the exact keys the file should hold once the owner's keys are filtered
        // out. The header's and the grid's keys appear in every row, whatever the flags.
        QTest::addColumn<bool>("listHead");
        QTest::addColumn<bool>("listItems");
        QTest::addColumn<bool>("treeItems");
        QTest::addColumn<QStringList>("keys");
        const QStringList columns{"Files_ColumnCaption[0]"};
        const QStringList items{"Files_ItemCaption[0]", "Files_SubItem[0]Caption[0]"};
        const QStringList treeAsControl{"Dirs_Hint"};
        const QStringList nodes{"Dirs_ItemText[0]", "Dirs_ItemText[1]"};
        const QStringList rest{"Head_SectionsText[0]", "Grid_ColumnsCaption[0]"};
        QTest::newRow("no flags") << false << false << false << treeAsControl + rest;
        QTest::newRow("list head") << true << false << false << columns + treeAsControl + rest;
        QTest::newRow("list items") << false << true << false << items + treeAsControl + rest;
        QTest::newRow("whole list") << true << true << false << columns + items + treeAsControl + rest;
        // Turning tree nodes on replaces Dirs_Hint with the node keys: the tree is then no longer
        // handled as a plain control.
        QTest::newRow("tree nodes") << false << false << true << nodes + rest;
    }

    void elementKindsByFlags() {
        QFETCH(bool, listHead);
        QFETCH(bool, listItems);
        QFETCH(bool, treeItems);
        QFETCH(QStringList, keys);
        TTestForm form;
        addElementKinds(form);
        TsmlFormLangRes* sml = makeLangRes(&form);
        sml->setStringProperties({QStringLiteral("Caption"), QStringLiteral("Hint")});
        sml->setIncludeListViewHead(listHead);
        sml->setIncludeListViewItems(listItems);
        sml->setIncludeTreeViewItems(treeItems);
        sml->setActive(true);
        QCOMPARE(keysOf(fileBytes(file(QStringLiteral("Lang.sml"))), QStringLiteral("TestForm_")), keys);
    }

    // Timers, menu items and language components (this one or another) are never translated.
    void skippedKinds() {
        // The timer and the menu item are built without a parent, so add registers them and
        // setParent ties them to the form.
        TTestForm form;
        form.add(new TCaptionTimer, QStringLiteral("Clock"))->setParent(&form);
        form.add(new TMenuItem, QStringLiteral("FileMenu"))->setParent(&form);
        auto* other = new TCaptionLangRes(&form, m_dir.path());
        other->setObjectName(QStringLiteral("other"));
        form.addButton(QStringLiteral("Btn"), QStringLiteral("Go"));
        TsmlFormLangRes* sml = makeLangRes(&form);
        sml->setStringProperties({QStringLiteral("Caption")});
        // StringsProperties names the language component's own list property. If "sml" or "other"
        // were visited, keys such as sml_StringsProperties would appear, and the expected list has
        // only Btn_Caption.
        sml->setStringsProperties({QStringLiteral("StringsProperties")});
        sml->setIgnoreFormCaption(true);
        sml->setActive(true);
        QCOMPARE(keysOf(fileBytes(file(QStringLiteral("Lang.sml"))), QStringLiteral("TestForm_")),
                 QStringList{"Btn_Caption"});
    }

    // A name in IgnoreControls matches only the whole name, with the same case; a prefix, a
    // trailing blank or an empty entry does not skip Btn.
    void ignoreControlsMatchesExactly_data() {
        QTest::addColumn<QStringList>("ignore");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("same name") << QStringList{"Btn"} << true;
        QTest::newRow("later line") << QStringList{"Other", "Btn"} << true;
        QTest::newRow("other case") << QStringList{"btn"} << false;
        QTest::newRow("trailing blank") << QStringList{"Btn "} << false;
        QTest::newRow("empty line") << QStringList{""} << false;
        QTest::newRow("prefix") << QStringList{"Bt"} << false;
    }

    // The file translates Btn, so "Go" surviving is how each row shows the control was skipped.
    void ignoreControlsMatchesExactly() {
        QFETCH(QStringList, ignore);
        QFETCH(bool, skipped);
        QVERIFY(writeFileBytes(file(QStringLiteral("Lang.sml")), "[TTestForm]\r\nBtn_Caption=Translated\r\n"));
        TTestForm form;
        TBitBtn* button = form.addButton(QStringLiteral("Btn"), QStringLiteral("Go"));
        TsmlFormLangRes* sml = makeLangRes(&form);
        sml->setIgnoreControls(ignore);
        sml->setActive(true);
        QCOMPARE(button->text(), skipped ? QStringLiteral("Go") : QStringLiteral("Translated"));
    }

    // The form's caption is skipped only for a line spelled exactly "Caption"; owned components keep
    // theirs translated either way.
    void ignoreFormCaption_data() {
        // line is the single StringProperties entry. writtenKey is the owner's caption key
        // expected in a fresh file, spelled like line, or empty when none is written.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ignoreFormCaption");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("writtenKey");
        const auto row = [](const char* name, const QString& line, bool ignore, const QString& title,
                            const QString& writtenKey) {
            QTest::newRow(name) << line << ignore << title << writtenKey;
        };
        row("skipped", "Caption", true, "Ablak", "");
        row("lower case still translated", "caption", true, "Window", "TestForm_caption");
        row("upper case still translated", "CAPTION", true, "Window", "TestForm_CAPTION");
        row("flag off", "Caption", false, "Window", "TestForm_Caption");
    }

    void ignoreFormCaption() {
        QFETCH(QString, line);
        QFETCH(bool, ignoreFormCaption);
        QFETCH(QString, title);
        QFETCH(QString, writtenKey);
        TTestForm form;
        TBitBtn* button = form.addButton(QStringLiteral("Btn"), QStringLiteral("Go"));
        TsmlFormLangRes* sml = makeLangRes(&form);
        sml->setStringProperties({line});
        sml->setIgnoreFormCaption(ignoreFormCaption);

        // First on an empty file: what is written back, and under which spelling.
        sml->setActive(true);
        const QStringList keys = keysOf(fileBytes(file(QStringLiteral("Lang.sml"))));
        // Picks the owner's caption-like keys, case-insensitively, so a key written under any
        // spelling is found, and at most one is expected.
        QCOMPARE(keys.filter(QStringLiteral("TestForm_"), Qt::CaseInsensitive)
                     .filter(QStringLiteral("aption"), Qt::CaseInsensitive),
                 writtenKey.isEmpty() ? QStringList() : QStringList{writtenKey});
        // The button's key is the last one, spelled exactly as the listed line. Components are
        // written whatever the flag and the case.
        QCOMPARE(keys.last(), QStringLiteral("Btn_") + line);

        // Then from a file that translates both (keys match ignoring case).
        QVERIFY(writeFileBytes(file(QStringLiteral("Lang.sml")),
                               "[TTestForm]\r\nTestForm_Caption=Window\r\nBtn_Caption=Los\r\n"));
        // The new file spells TestForm_Caption in the usual case. The lower and upper case rows
        // still get "Window", because keys match ignoring case, and only the "skipped" row keeps
        // "Ablak".
        sml->RefreshLanguage();
        QCOMPARE(form.windowTitle(), title);
        QCOMPARE(button->text(), QStringLiteral("Los"));
    }

    // What one element writes back, a later element of the same pass reads: two controls of one name share
    // a key, and the second takes the text the first wrote.
    void writeBackIsSeenLaterInThePass() {
        // Both buttons are named Btn, so they share Btn_Caption.
        TTestForm form;
        form.addButton(QStringLiteral("Btn"), QStringLiteral("First"));
        TBitBtn* second = form.addButton(QStringLiteral("Btn"), QStringLiteral("Second"));
        TsmlFormLangRes* sml = makeLangRes(&form);
        sml->setIgnoreFormCaption(true);
        sml->setActive(true);
        // The second button takes "First", the text the first button wrote back earlier in the
        // same pass.
        QCOMPARE(second->text(), QStringLiteral("First"));
        const QByteArray bytes = fileBytes(file(QStringLiteral("Lang.sml")));
        QCOMPARE(keysOf(bytes, QStringLiteral("TestForm_")), QStringList{"Btn_Caption"});
        // endsWith is used because the owner's font and caption keys come before this line.
        QVERIFY(bytes.endsWith("Btn_Caption=First\r\n"));
    }

    // An empty object name is kept as it is: the key is the empty name, "_" and the property,
    // which gives "_Caption".
    void emptyNameGivesKeysStartingWithUnderscore() {
        TTestForm form;
        form.addButton(QString(), QStringLiteral("Go"));
        TsmlFormLangRes* sml = makeLangRes(&form);
        sml->setIgnoreFormCaption(true);
        sml->setActive(true);
        QCOMPARE(keysOf(fileBytes(file(QStringLiteral("Lang.sml"))), QStringLiteral("TestForm_")),
                 QStringList{"_Caption"});
    }

    // With AddBracket every text written back is bracketed (the face name too, numbers not), and the
    // next pass applies exactly the texts that were written, leaving the file as it is.
    void bracketedWriteBackRoundTrips() {
        // Empty strings are not ignored here, so the captionless label writes "Empty_Caption=<>".
        // Font size and charset stay unbracketed because they are numbers.
        TTestForm form;
        TBitBtn* ok = form.addButton(QStringLiteral("OkBtn"), QStringLiteral("&OK"));
        TLabel* empty = form.add(new TLabel(&form), QStringLiteral("Empty"));
        TsmlFormLangRes* sml = makeLangRes(&form);
        sml->setAddBracket(true);
        sml->setActive(true);

        const QByteArray expected = "[TTestForm]\r\n"
                                    "TestForm_FontName=<Tahoma>\r\n"
                                    "TestForm_FontSize=8\r\n"
                                    "TestForm_FontCharset=1\r\n"
                                    "TestForm_Caption=<Ablak>\r\n"
                                    "OkBtn_Caption=<&OK>\r\n"
                                    "Empty_Caption=<>\r\n";
        QCOMPARE(fileBytes(file(QStringLiteral("Lang.sml"))), expected);

        // With bracketing off, the next pass strips the brackets from every value it reads. Every
        // key is already present, so the file stays byte for byte as it was, and "<>" applies as
        // an empty caption.
        sml->setAddBracket(false);
        sml->RefreshLanguage();
        QCOMPARE(fileBytes(file(QStringLiteral("Lang.sml"))), expected);
        QCOMPARE(form.font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Ablak"));
        QCOMPARE(ok->text(), QStringLiteral("&OK"));
        QCOMPARE(empty->text(), QString());
    }

    // Elements a file lacks keep the previous language's texts, which the file then receives.
    void switchToIncompleteLanguageKeepsAndWritesBack() {
        // English.sml has a font and both captions, Deutsch.sml only the button. Magyar.sml does
        // not exist, so the first activation creates it from the built-in texts.
        QVERIFY(writeFileBytes(file(QStringLiteral("English.sml")),
                               "[TTestForm]\r\nTestForm_FontName=Arial\r\nBtn_Caption=Start\r\nLbl_Caption=Name\r\n"));
        QVERIFY(writeFileBytes(file(QStringLiteral("Deutsch.sml")), "[TTestForm]\r\nBtn_Caption=Los\r\n"));
        TTestForm form;
        TBitBtn* button = form.addButton(QStringLiteral("Btn"), QStringLiteral("Indít"));
        TLabel* label = form.add(new TLabel(&form), QStringLiteral("Lbl"));
        label->setCaption(QStringLiteral("Név"));
        TsmlFormLangRes* sml = makeLangRes(&form);
        sml->setIgnoreFormCaption(true);
        sml->setLangFileName(QStringLiteral("Magyar.sml"));
        sml->setActive(true);

        // While active, writing LangFileName runs a pass at once, with no new setActive.
        sml->setLangFileName(QStringLiteral("English.sml"));
        QCOMPARE(button->text(), QStringLiteral("Start"));
        QCOMPARE(label->text(), QStringLiteral("Name"));

        // Deutsch lacks Lbl_Caption and the font keys, so the label keeps English's "Name" and the
        // form keeps Arial.
        sml->setLangFileName(QStringLiteral("Deutsch.sml"));
        QCOMPARE(button->text(), QStringLiteral("Los"));
        QCOMPARE(label->text(), QStringLiteral("Name"));
        QCOMPARE(form.font().family(), QStringLiteral("Arial"));
        // Btn_Caption stays first because it was already there. The keys the file lacked are
        // appended in pass order, with the values then on screen; FontSize is 8 because
        // English.sml had none.
        QCOMPARE(fileBytes(file(QStringLiteral("Deutsch.sml"))), QByteArray("[TTestForm]\r\n"
                                                                            "Btn_Caption=Los\r\n"
                                                                            "TestForm_FontName=Arial\r\n"
                                                                            "TestForm_FontSize=8\r\n"
                                                                            "TestForm_FontCharset=1\r\n"
                                                                            "Lbl_Caption=Name\r\n"));
        // The first language's file was completed with the built-in texts and left alone afterwards.
        QCOMPARE(fileBytes(file(QStringLiteral("Magyar.sml"))), QByteArray("[TTestForm]\r\n"
                                                                           "TestForm_FontName=Tahoma\r\n"
                                                                           "TestForm_FontSize=8\r\n"
                                                                           "TestForm_FontCharset=1\r\n"
                                                                           "Btn_Caption=Ind\xEDt\r\n"
                                                                           "Lbl_Caption=N\xE9v\r\n"));
    }

    // A frame works in its own section; a frame on a form counts as one of the form's components, and
    // what the frame owns is not visited by the form's pass.
    void frameOwnerAndFrameOnForm() {
        // With a frame as owner the section is [TTestFrame] and the frame's own hint is written.
        // IgnoreEmptyString is on, and the expected file has no caption key for the frame itself.
        TTestFrame frame;
        TsmlFormLangRes* onFrame = makeLangRes(&frame);
        onFrame->setStringProperties({QStringLiteral("Caption"), QStringLiteral("Hint")});
        onFrame->setIgnoreEmptyString(true);
        onFrame->setActive(true);
        QCOMPARE(fileBytes(file(QStringLiteral("Lang.sml"))), QByteArray("[TTestFrame]\r\n"
                                                                         "TestFrame_FontName=Tahoma\r\n"
                                                                         "TestFrame_FontSize=8\r\n"
                                                                         "TestFrame_FontCharset=1\r\n"
                                                                         "TestFrame_Hint=Frame hint\r\n"
                                                                         "FrameBtn_Caption=Inner\r\n"));

        // The file is removed so that the form's pass below starts from scratch.
        QFile::remove(file(QStringLiteral("Lang.sml")));
        TTestForm form;
        // add renames the frame from TestFrame to Placed, so its hint appears as Placed_Hint.
        auto* placed = form.add(new TTestFrame, QStringLiteral("Placed"));
        placed->setParent(&form);
        TsmlFormLangRes* onForm = makeLangRes(&form);
        // Empty strings are not ignored here, so a visited FrameBtn would add FrameBtn_Hint; the
        // expected list has only Placed_Hint.
        onForm->setStringProperties({QStringLiteral("Hint")});
        onForm->setActive(true);
        QCOMPARE(keysOf(fileBytes(file(QStringLiteral("Lang.sml"))), QStringLiteral("TestForm_")),
                 QStringList{"Placed_Hint"});
    }

    // The module holds a timer with a caption, yet the pass must report itself exactly once and
    // leave the directory empty.
    void dataModulePassDoesNothing() {
        TTestModule module;
        auto* timer = new TCaptionTimer;
        timer->setParent(&module);
        module.addComponent(timer);
        TsmlFormLangRes* sml = makeLangRes(&module);
        QSignalSpy passes(sml, &TsmlLangRes::languageApplied);
        sml->setActive(true);
        QCOMPARE(passes.count(), 1);
        QVERIFY(QDir(m_dir.path()).isEmpty());
    }

    // passes is the count expected from the last write, made while active and not designing.
    // AddBracket and Version run none, nor does turning Active off. Rows named unchanged still
    // expect a pass, as does writing Active true while it is already true.
    void passesPerPropertyWrite_data() {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("passes");
        QTest::newRow("LangFileName") << QByteArray("LangFileName") << QVariant(QStringLiteral("Lang.sml")) << 1;
        QTest::newRow("IgnoreEmptyString unchanged") << QByteArray("IgnoreEmptyString") << QVariant(false) << 1;
        QTest::newRow("IgnoreEmptyString") << QByteArray("IgnoreEmptyString") << QVariant(true) << 1;
        QTest::newRow("AutoCreateMode") << QByteArray("AutoCreateMode") << QVariant(true) << 1;
        QTest::newRow("AddBracket") << QByteArray("AddBracket") << QVariant(true) << 0;
        QTest::newRow("Version") << QByteArray("Version") << QVariant(QStringLiteral("9")) << 0;
        const QStringList texts{"Caption", "Hint", "Filter"};
        const QStringList lists{"Tabs", "Items"};
        QTest::newRow("StringProperties") << QByteArray("StringProperties") << QVariant(texts) << 1;
        QTest::newRow("StringsProperties unchanged") << QByteArray("StringsProperties") << QVariant(lists) << 1;
        QTest::newRow("IgnoreControls") << QByteArray("IgnoreControls") << QVariant(QStringList{"a", "b", "c"}) << 1;
        QTest::newRow("IgnoreControls emptied") << QByteArray("IgnoreControls") << QVariant(QStringList()) << 1;
        QTest::newRow("IgnoreFormCaption") << QByteArray("IgnoreFormCaption") << QVariant(true) << 1;
        QTest::newRow("IncludeListViewItems") << QByteArray("IncludeListViewItems") << QVariant(true) << 1;
        QTest::newRow("IncludeListViewHead") << QByteArray("IncludeListViewHead") << QVariant(true) << 1;
        QTest::newRow("IncludeTreeViewItems") << QByteArray("IncludeTreeViewItems") << QVariant(true) << 1;
        QTest::newRow("Active again") << QByteArray("Active") << QVariant(true) << 1;
        QTest::newRow("Active off") << QByteArray("Active") << QVariant(false) << 0;
    }

    // While active, each qualifying write runs exactly one full pass; inactive or designing, none.
    void passesPerPropertyWrite() {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(int, passes);
        TTestForm form;
        form.addButton(QStringLiteral("Btn"), QStringLiteral("Go"));
        TsmlFormLangRes* sml = makeLangRes(&form);
        QSignalSpy spy(sml, &TsmlLangRes::languageApplied);

        // Writing Active while inactive would start a pass by itself, so that row skips the check
        // made before activation.
        if (property != "Active") {
            // setProperty returns true only for a declared Q_PROPERTY, so this also checks that
            // each name exists as written.
            QVERIFY(sml->setProperty(property.constData(), value));
            QCOMPARE(spy.count(), 0);
        }

        // Activation runs a pass of its own, and the spy is cleared so that only the designing
        // write is counted.
        sml->setActive(true);
        sml->setDesigning(true);
        spy.clear();
        QVERIFY(sml->setProperty(property.constData(), value));
        QCOMPARE(spy.count(), 0);

        sml->setDesigning(false);
        // Re-activating after designing runs a pass, which the clear below discards before the
        // counted write.
        sml->setActive(true);
        spy.clear();
        QVERIFY(sml->setProperty(property.constData(), value));
        QCOMPARE(spy.count(), passes);
    }

    // Editing a list in place runs one pass per edit; a batch runs one at its end.
    void listEditsRunOnePassEach() {
        // Each edit of the list, taken by reference, is expected to run one pass.
        TTestForm form;
        TsmlFormLangRes* sml = makeLangRes(&form);
        sml->setActive(true);
        QSignalSpy spy(sml, &TsmlLangRes::languageApplied);
        TStringList& ignore = sml->ignoreControlsList();

        ignore.append(QStringLiteral("a"));
        QCOMPARE(spy.count(), 1);
        // The list goes from ["a"] to ["b","a"], then ["b","c"], then ["c"]: three edits, three
        // passes, 4 in all.
        ignore.insert(0, QStringLiteral("b"));
        ignore.replace(1, QStringLiteral("c"));
        ignore.removeAt(0);
        QCOMPARE(spy.count(), 4);
        QCOMPARE(sml->ignoreControls(), QStringList{"c"});

        // Both appends inside the batch run no pass, and endUpdate runs one, so the count goes
        // from 4 to 5.
        ignore.beginUpdate();
        ignore.append(QStringLiteral("d"));
        ignore.append(QStringLiteral("e"));
        QCOMPARE(spy.count(), 4);
        ignore.endUpdate();
        QCOMPARE(spy.count(), 5);

        // An append and a clear run one pass each, bringing the count to 7. The result shows
        // "Caption" was the only string property before the append.
        sml->stringPropertiesList().append(QStringLiteral("Hint"));
        sml->stringsPropertiesList().clear();
        QCOMPARE(spy.count(), 7);
        QCOMPARE(sml->stringProperties(), (QStringList{"Caption", "Hint"}));
    }

    // Turning Active off leaves every text as it is; turning it on again translates at once.
    void activeOffThenOn() {
        // The file is rewritten while the component is inactive; the setting change that follows
        // must not pick up "Second".
        QVERIFY(writeFileBytes(file(QStringLiteral("Lang.sml")), "[TTestForm]\r\nBtn_Caption=First\r\n"));
        TTestForm form;
        TBitBtn* button = form.addButton(QStringLiteral("Btn"), QStringLiteral("Go"));
        TsmlFormLangRes* sml = makeLangRes(&form);
        sml->setActive(true);
        QCOMPARE(button->text(), QStringLiteral("First"));

        QVERIFY(writeFileBytes(file(QStringLiteral("Lang.sml")), "[TTestForm]\r\nBtn_Caption=Second\r\n"));
        sml->setActive(false);
        sml->setIgnoreFormCaption(true);
        QCOMPARE(button->text(), QStringLiteral("First"));
        // Activating again reads the current file, so the button now shows "Second".
        sml->setActive(true);
        QCOMPARE(button->text(), QStringLiteral("Second"));
    }

    // A refused write ends the pass inside whatever change started it, a list edit included.
    void writeFailureReachesTheListEditor() {
        // The test expects writing to this file name to fail with EIniFileException, whatever
        // started the pass.
        TTestForm form;
        form.addButton(QStringLiteral("Btn"), QStringLiteral("Go"));
        TsmlFormLangRes* sml = makeLangRes(&form);
        sml->setLangFileName(QStringLiteral("missing\\Lang.sml"));
        QVERIFY_THROWS_EXCEPTION(EIniFileException, sml->setActive(true));
        QVERIFY_THROWS_EXCEPTION(EIniFileException, sml->ignoreControlsList().append(QStringLiteral("x")));
        // The exception comes from the pass after the list has been replaced: the next check finds
        // "y" stored.
        QVERIFY_THROWS_EXCEPTION(EIniFileException, sml->setIgnoreControls({QStringLiteral("y")}));
        QCOMPARE(sml->ignoreControls(), QStringList{"y"});
        // The list is not left mid-batch: the next edit notifies (and fails) again.
        QVERIFY_THROWS_EXCEPTION(EIniFileException, sml->ignoreControlsList().clear());
    }
};

// QTEST_MAIN creates the application object and runs every private slot of TestFormLangRes as a
// test, with init before each. The moc include that follows is needed because the Q_OBJECT classes
// are defined in this file.
QTEST_MAIN(TestFormLangRes)
#include "tst_formlangres.moc"
