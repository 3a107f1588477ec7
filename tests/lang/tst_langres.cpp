// The rules of one language element: owners, the file name, reading, applying and writing back texts,
// fonts and integers, and what happens when the language file cannot be written.

#include "lang/SMLFormLangRes.h"
#include "lang/SMLPublic.h"
#include "platform/Errors.h"
#include "widgets/Controls.h"
#include "widgets/TForm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// `missing` marks a key that is absent. valueOf returns it when no line matches, and data rows use
// it to mean "write no such key before the pass", so it must differ from every value a row stores
// or expects.
const QByteArray missing = QByteArrayLiteral("<missing>");

// The raw value of key in a file of one section, or `missing`.
QByteArray valueOf(const QByteArray& file, const QByteArray& key) {
    // Splitting on LF alone leaves the CR of a CRLF line in place, so the next line strips it and
    // "Btn_Caption=Go\r" yields "Go". A file with lone CRs splits into a single line, so the tests
    // that use such files compare whole bytes instead.
    for (const QByteArray& line : file.split('\n')) {
        const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
        // Matching on the key plus '=' keeps "Btn_Caption" from matching a longer key that shares
        // its prefix. The first matching line wins, and section headers are not looked at, so the
        // file must hold only one section.
        if (trimmed.startsWith(key + '='))
            return trimmed.mid(key.size() + 1);
    }
    // Tests compare this result with their expected value, so a row that expects `missing` asserts
    // that the key was never written.
    return missing;
}

} // namespace

// A form with one button, a font the tests can predict and a caption.
class TSmallForm : public TForm {
    Q_OBJECT
public:
    // The object names "SmallForm" and "Btn" are the key prefixes the tests look for
    // ("SmallForm_FontName", "Btn_Caption"). The files the tests write put those keys under
    // "[TSmallForm]", the form's class name.
    TSmallForm() {
        setObjectName(QStringLiteral("SmallForm"));
        setWindowTitle(QStringLiteral("Small"));
        // Tahoma at 8 points is what the font rows expect to find written back when the file lacks
        // the font keys.
        setFont(QFont(QStringLiteral("Tahoma"), 8));
        button->setObjectName(QStringLiteral("Btn"));
        button->setText(QStringLiteral("Start"));
        // Registering the button adds it to form.components(), the list that acceptedOwnerKinds
        // shows the language component being appended to.
        addComponent(button);
    }
    // A default member initializer runs before the constructor body, so the button already exists
    // when the constructor names it. Its parent is the form, so the form deletes it.
    TBitBtn* button = new TBitBtn(this);
};

// A form-like window that is not a form: it owns components but is none of the three owner kinds.
class TPanelOwner : public QWidget, public ComponentOwner {
    Q_OBJECT
};

// The derived class checks that a subclass of a form is still accepted as a form owner.
class TFormDescendant : public TSmallForm {
    Q_OBJECT
};

// Every test builds its own form and language component. init empties the shared temporary
// directory first, so no language file carries over from one test or data row to the next.
class TestLangRes : public QObject {
    Q_OBJECT

private:
    // The directory is created once for the whole test object. It is passed to each language
    // component as the directory that relative file names resolve against, as the path checks in
    // langFileName show.
    QTemporaryDir m_dir;
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // A component set up to translate the small form's button from Lang.sml, not yet active.
    TsmlFormLangRes* makeLangRes(TSmallForm& form) {
        // The form is the parent, so the form deletes this object. Callers keep only the raw
        // pointer and never delete it. Because it is not active yet, no file is read or written
        // until a test calls setActive.
        auto* sml = new TsmlFormLangRes(&form, m_dir.path());
        sml->setObjectName(QStringLiteral("sml"));
        sml->setLangFileName(QStringLiteral("Lang.sml"));
        return sml;
    }

private Q_SLOTS:
    // Qt Test calls init before every test function and before every data row. A failed QVERIFY
    // here fails that test.
    void init() {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // Each owner kind must be reported by exactly one of the three accessors, with the other two
    // returning null. The language components are created on the heap with the owner as parent, so
    // the stack owners destroy them.
    void acceptedOwnerKinds() {
        TSmallForm form;
        TFormDescendant descendant;
        TFrame frame;
        TDataModule module;
        auto* onForm = new TsmlFormLangRes(&form, m_dir.path());
        auto* onDescendant = new TsmlFormLangRes(&descendant, m_dir.path());
        auto* onFrame = new TsmlFormLangRes(&frame, m_dir.path());
        auto* onModule = new TsmlFormLangRes(&module, m_dir.path());

        QCOMPARE(onForm->OwnerForm(), &form);
        QCOMPARE(onDescendant->OwnerForm(), &descendant);
        QCOMPARE(onFrame->OwnerFrame(), &frame);
        QCOMPARE(onModule->OwnerDataModule(), &module);
        // These cross-checks make sure that no owner is reported under two kinds at once.
        QVERIFY(!onForm->OwnerFrame() && !onForm->OwnerDataModule());
        QVERIFY(!onFrame->OwnerForm() && !onFrame->OwnerDataModule());
        QVERIFY(!onModule->OwnerForm() && !onModule->OwnerFrame());
        // The owner lists it after its own components and destroys it with itself.
        QCOMPARE(form.components().last(), onForm);
        // A parent equal to the owner is what makes the owner destroy the component along with
        // itself.
        QCOMPARE(onForm->parent(), &form);
    }

    // The rows cover no owner at all, a bare QObject, a bare QWidget, and a component owner that
    // is none of the accepted kinds.
    void unsuitableOwnerIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("none") << "none";
        QTest::newRow("plain object") << "object";
        QTest::newRow("plain widget") << "widget";
        QTest::newRow("component owner of another kind") << "panel";
    }

    // This checks what the constructor does when given an owner it does not accept.
    void unsuitableOwnerIsRefused() {
        QFETCH(QString, kind);
        QObject object;
        QWidget widget;
        TPanelOwner panel;
        // Each kind picks its object, and "none" falls through to nullptr.
        QObject* owner = kind == "object"   ? &object
                         : kind == "widget" ? static_cast<QObject*>(&widget)
                         : kind == "panel"  ? static_cast<QObject*>(&panel)
                                            : nullptr;
        // The refusal must be the plain owner error: finishing construction is a failure, and so
        // is an EIniFileException.
        try {
            TsmlFormLangRes sml(owner, m_dir.path());
            QFAIL("constructed");
        } catch (const EIniFileException&) {
            QFAIL("wrong error type");
        } catch (const Exception& error) {
            QCOMPARE(error.message(), QStringLiteral("Owner must be a Form or a DataModule!"));
        }
        // Nothing is left behind with the owner.
        QVERIFY(panel.components().isEmpty());
        // Empty children on the panel and the object show that the refused component did not stay
        // parented to the would-be owner.
        QVERIFY(panel.children().isEmpty());
        QVERIFY(object.children().isEmpty());
    }

    // This pins the defaults a new component starts with, before any setter or file has been
    // involved.
    void initialSettings() {
        TSmallForm form;
        TsmlFormLangRes sml(&form, m_dir.path());
        QCOMPARE(sml.langFileName(), QStringLiteral("DefLang.ini"));
        // The bare default name carries no directory, so the path is the name itself.
        QCOMPARE(sml.langFilePath(), QStringLiteral("DefLang.ini"));
        QCOMPARE(sml.property("Version").toString(), QStringLiteral("1.6"));
        QVERIFY(!sml.active() && !sml.ignoreEmptyString() && sml.autoCreateMode() && !sml.addBracket());
        QCOMPARE(sml.stringProperties(), QStringList{QStringLiteral("Caption")});
        QCOMPARE(sml.stringsProperties(), (QStringList{QStringLiteral("Tabs"), QStringLiteral("Items")}));
        QVERIFY(sml.ignoreControls().isEmpty());
        QVERIFY(!sml.ignoreFormCaption() && !sml.includeListViewItems() && !sml.includeListViewHead() &&
                !sml.includeTreeViewItems());

        // Version ignores writes: setting "2.0" still reads back "1.6".
        sml.setProperty("Version", QStringLiteral("2.0"));
        QCOMPARE(sml.property("Version").toString(), QStringLiteral("1.6"));
    }

    // Before LangFileName is written, "DefLang.ini" is looked for beside the executable, not in the
    // current directory.
    void initialFileIsBesideTheExecutable() {
        // With the defaults, activation writes texts back because AutoCreateMode starts true. That
        // creates DefLang.ini in the directory given to the constructor.
        TSmallForm form;
        TsmlFormLangRes sml(&form, m_dir.path());
        sml.setActive(true);
        QVERIFY(QFile::exists(file(QStringLiteral("DefLang.ini"))));
        QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("DefLang.ini"))));
    }

    // langFileName keeps only the part after the last slash or backslash. langFilePath joins the
    // directory with the name exactly as it was written. The file that is actually read uses
    // forward slashes.
    void langFileName_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("fileUsed");
        const auto row = [](const char* name, const QString& written, const QString& read, const QString& fileUsed) {
            QTest::newRow(name) << written << read << fileUsed;
        };
        row("file name", "Magyar.sml", "Magyar.sml", "Magyar.sml");
        row("backslash directory", "lang\\English.sml", "English.sml", "lang/English.sml");
        row("slash directory", "lang/English.sml", "English.sml", "lang/English.sml");
        row("two levels", "a\\b\\Deutsch.sml", "Deutsch.sml", "a/b/Deutsch.sml");
    }

    void langFileName() {
        QFETCH(QString, written);
        QFETCH(QString, read);
        QFETCH(QString, fileUsed);
        QDir(m_dir.path()).mkpath(QStringLiteral("a/b"));
        QDir(m_dir.path()).mkpath(QStringLiteral("lang"));
        // The directories are made first so the write can succeed. The caption "Found" in the file
        // at fileUsed proves that this file, and not another, was the one read.
        QVERIFY(writeFileBytes(file(fileUsed), "[TSmallForm]\r\nBtn_Caption=Found\r\n"));

        TSmallForm form;
        TsmlFormLangRes sml(&form, m_dir.path());
        // The component is activated before the name is set, so setting the name on an active
        // component starts a new pass over the new file.
        sml.setActive(true);
        sml.setLangFileName(written);
        QCOMPARE(sml.langFileName(), read);
        // The name is kept as written. For example, "lang\\English.sml" gives the directory plus
        // "/lang\\English.sml", backslash included.
        QCOMPARE(sml.langFilePath(), m_dir.path() + u'/' + written);
        QCOMPARE(form.button->text(), QStringLiteral("Found"));
    }

    // A drive colon also ends the directory part, so "c:x.sml" reads back as "x.sml".
    void langFileNameAfterDriveColon() {
        TSmallForm form;
        TsmlFormLangRes sml(&form, m_dir.path());
        sml.setLangFileName(QStringLiteral("c:x.sml"));
        QCOMPARE(sml.langFileName(), QStringLiteral("x.sml"));
    }

    // DecodeValue removes one pair of brackets only when the value starts with '<' and ends with
    // '>'. A lone "<" or ">" is kept, "<<a>>" loses only its outer pair, and "a<b>" is unchanged.
    void decodeValue_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("decoded");
        const auto row = [](const char* name, const QString& value, const QString& decoded) {
            QTest::newRow(name) << value << decoded;
        };
        row("plain", "Start", "Start");
        row("brackets", "<Start>", "Start");
        row("empty brackets", "<>", "");
        row("only opening", "<Start", "<Start");
        row("only closing", "Start>", "Start>");
        row("single opening", "<", "<");
        row("single closing", ">", ">");
        row("reversed", "><", "><");
        row("one pair only", "<<a>>", "<a>");
        row("inner brackets", "a<b>", "a<b>");
        row("blank inside", "< >", " ");
    }

    void decodeValue() {
        QFETCH(QString, value);
        QFETCH(QString, decoded);
        // DecodeValue is static and needs no instance or owner.
        QCOMPARE(TsmlLangRes::DecodeValue(value), decoded);
    }

    // With AddBracket set, every text is wrapped, including an empty one and one that is already
    // bracketed. Without it, the text is returned unchanged.
    void encodeValue_data() {
        QTest::addColumn<bool>("addBracket");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        const auto row = [](const char* name, bool addBracket, const QString& text, const QString& encoded) {
            QTest::newRow(name) << addBracket << text << encoded;
        };
        row("plain", false, "Start", "Start");
        row("plain keeps brackets", false, "<Start>", "<Start>");
        row("plain empty", false, "", "");
        row("bracketed", true, "Start", "<Start>");
        row("bracketed empty", true, "", "<>");
        row("bracketed brackets", true, "<a>", "<<a>>");
    }

    void encodeValue() {
        QFETCH(bool, addBracket);
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        TSmallForm form;
        TsmlFormLangRes sml(&form, m_dir.path());
        sml.setAddBracket(addBracket);
        QCOMPARE(sml.EncodeValue(text), encoded);
        // With brackets the round trip is exact, for example "<a>" becomes "<<a>>" and then "<a>"
        // again. Without brackets, encoding changes nothing, so "<Start>" comes back as "Start".
        QCOMPARE(TsmlLangRes::DecodeValue(sml.EncodeValue(text)), addBracket ? text : TsmlLangRes::DecodeValue(text));
    }

    // The read, apply and write-back rule, on the button's caption.
    void textElement_data() {
        QTest::addColumn<QByteArray>("stored"); // `missing`: no such key
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("ignoreEmpty");
        QTest::addColumn<bool>("autoCreate");
        QTest::addColumn<bool>("addBracket");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("storedAfter");
        const auto row = [](const char* name, const QByteArray& stored, const QString& current, bool ignoreEmpty,
                            bool autoCreate, bool addBracket, const QString& shown, const QByteArray& storedAfter) {
            QTest::newRow(name) << stored << current << ignoreEmpty << autoCreate << addBracket << shown << storedAfter;
        };

        // With the key absent and AutoCreateMode on, the current text is written back unchanged.
        row("missing: written back", missing, "Start", false, true, false, "Start", "Start");
        row("present: applied, nothing written", "Go", "Start", false, true, false, "Go", "Go");
        row("brackets dropped", "<Go>", "Start", false, true, false, "Go", "<Go>");
        // "<>" decodes to an empty text, and that text is applied even with IgnoreEmptyString on,
        // unlike a raw empty value.
        row("two brackets: empty text", "<>", "Start", true, true, false, "", "<>");
        row("opening bracket only", "<Go", "Start", false, true, false, "<Go", "<Go");
        row("closing bracket only", "Go>", "Start", false, true, false, "Go>", "Go>");
        // With IgnoreEmptyString on, a present but empty value counts as absent. The current text
        // stays and is written over the empty value.
        row("present but empty: overwritten", "", "Start", true, true, false, "Start", "Start");
        row("empty text written as empty", missing, "", false, true, false, "", "");
        // With IgnoreEmptyString on, an empty current text is not written either, so the key stays
        // absent.
        row("empty text ignored", missing, "", true, true, false, "", missing);
        row("empty value, empty text, rewritten", "", "", false, true, false, "", "");
        // With AutoCreateMode off nothing is written. The check below also shows that the file is
        // not created.
        row("no auto-create", missing, "Start", false, false, false, "Start", missing);
        row("bracketed write-back", missing, "Start", false, true, true, "Start", "<Start>");
        row("bracketed empty write-back", missing, "", false, true, true, "", "<>");
        row("decoding ignores the bracket flag", "<Go>", "Start", false, true, false, "Go", "<Go>");
        row("text with brackets written unchanged", missing, "<Start>", false, true, false, "<Start>", "<Start>");
    }

    // This runs each textElement_data row through one activation pass on the button's caption.
    void textElement() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, current);
        QFETCH(bool, ignoreEmpty);
        QFETCH(bool, autoCreate);
        QFETCH(bool, addBracket);
        QFETCH(QString, shown);
        QFETCH(QByteArray, storedAfter);
        // Rows with `missing` start with no language file at all.
        if (stored != missing)
            QVERIFY(writeFileBytes(file(QStringLiteral("Lang.sml")), "[TSmallForm]\r\nBtn_Caption=" + stored + "\r\n"));

        TSmallForm form;
        form.button->setText(current);
        TsmlFormLangRes* sml = makeLangRes(form);
        // The form caption is switched off so that only the button's caption key depends on the
        // row.
        sml->setIgnoreFormCaption(true);
        sml->setIgnoreEmptyString(ignoreEmpty);
        sml->setAutoCreateMode(autoCreate);
        sml->setAddBracket(addBracket);
        sml->setActive(true);

        QCOMPARE(form.button->text(), shown);
        const QByteArray bytes = fileBytes(file(QStringLiteral("Lang.sml")));
        QCOMPARE(valueOf(bytes, "Btn_Caption"), storedAfter);
        // With AutoCreateMode off, the file exists afterwards only if the row wrote it.
        if (!autoCreate)
            QCOMPARE(QFile::exists(file(QStringLiteral("Lang.sml"))), stored != missing);
    }

    // Without brackets, a text that looks bracketed is written as it is and comes back without them.
    void bracketedLookingTextLosesBracketsOnNextPass() {
        // The first pass finds no key and writes "<Start>" back unchanged. RefreshLanguage then
        // reads it as a bracketed value and shows "Start".
        TSmallForm form;
        form.button->setText(QStringLiteral("<Start>"));
        TsmlFormLangRes* sml = makeLangRes(form);
        sml->setActive(true);
        QCOMPARE(form.button->text(), QStringLiteral("<Start>"));
        sml->RefreshLanguage();
        QCOMPARE(form.button->text(), QStringLiteral("Start"));
    }

    // A listed property that is not a text reads as empty and takes nothing from the file.
    void nonTextPropertyReadsAsEmpty() {
        QVERIFY(writeFileBytes(file(QStringLiteral("Lang.sml")), "[TSmallForm]\r\nBtn_enabled=0\r\n"));
        TSmallForm form;
        TsmlFormLangRes* sml = makeLangRes(form);
        // Both listed names are bool properties, not texts.
        sml->setStringProperties({QStringLiteral("enabled"), QStringLiteral("checkable")});
        sml->setActive(true);
        // The stored "0" was not applied, so the button stays enabled.
        QVERIFY(form.button->isEnabled());
        const QByteArray bytes = fileBytes(file(QStringLiteral("Lang.sml")));
        // The present value is left as it was. The absent "checkable" is written back empty,
        // because a non-text property reads as an empty text.
        QCOMPARE(valueOf(bytes, "Btn_enabled"), QByteArray("0"));
        QCOMPARE(valueOf(bytes, "Btn_checkable"), QByteArray(""));
    }

    // Each row gives the three stored font keys, the expected family, size and charset after the
    // pass, and the three values expected in the file.
    void font_data() {
        QTest::addColumn<QByteArray>("name"); // `missing`: no such key
        QTest::addColumn<QByteArray>("size");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<bool>("addBracket");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<int>("charsetAfter");
        QTest::addColumn<QByteArray>("nameAfter");
        QTest::addColumn<QByteArray>("sizeAfter");
        QTest::addColumn<QByteArray>("charsetAfter_");
        const auto row = [](const char* tag, const QByteArray& name, const QByteArray& size, const QByteArray& charset,
                            bool addBracket, const QString& family, int pointSize, int charsetAfter,
                            const QByteArray& nameAfter, const QByteArray& sizeAfter, const QByteArray& charsetAfter_) {
            QTest::newRow(tag) << name << size << charset << addBracket << family << pointSize << charsetAfter
                               << nameAfter << sizeAfter << charsetAfter_;
        };

        const QByteArray m = missing;
        // With nothing stored, the form's Tahoma at 8 points and charset 1 are all written back.
        row("all written back", m, m, m, false, "Tahoma", 8, 1, "Tahoma", "8", "1");
        row("bracketed face name", m, m, m, true, "Tahoma", 8, 1, "<Tahoma>", "8", "1");
        row("all applied", "Arial", "12", "238", false, "Arial", 12, 238, "Arial", "12", "238");
        row("face name decoded", "<Courier New>", m, m, false, "Courier New", 8, 1, "<Courier New>", "8", "1");
        row("keys independent", m, "10", m, false, "Tahoma", 10, 1, "Tahoma", "10", "1");
        // Hex is accepted: "0x10" gives 16 and "0xEE" gives 238, and valid values stay in the file
        // as they were written.
        row("hex 0x", m, "0x10", "0xEE", false, "Tahoma", 16, 238, "Tahoma", "0x10", "0xEE");
        // A '$' prefix is hex in either letter case: "$C" gives 12 and "$a1" gives 161.
        row("hex dollar", m, "$C", "$a1", false, "Tahoma", 12, 161, "Tahoma", "$C", "$a1");
        row("signed decimal", m, "+9", m, false, "Tahoma", 9, 1, "Tahoma", "+9", "1");
        // Size 0 is not applied: the form keeps 8, and 8 replaces the 0 in the file.
        row("size 0 rewritten", m, "0", m, false, "Tahoma", 8, 1, "Tahoma", "8", "1");
        // Values that are not numbers, such as "big" and "12x", are replaced by the current ones.
        row("garbage rewritten", m, "big", "12x", false, "Tahoma", 8, 1, "Tahoma", "8", "1");
        row("empty values rewritten", "", "", "", false, "Tahoma", 8, 1, "Tahoma", "8", "1");
        // A charset of -1 is not applied and is replaced by the current 1.
        row("charset -1 rewritten", m, m, "-1", false, "Tahoma", 8, 1, "Tahoma", "8", "1");
        // The charset applied is taken modulo 256 (300 - 256 = 44), while "300" stays in the file.
        row("charset modulo 256", m, m, "300", false, "Tahoma", 8, 44, "Tahoma", "8", "300");
        // -2 wraps to 254 (256 - 2) and is left in the file.
        row("negative charset wraps", m, m, "-2", false, "Tahoma", 8, 254, "Tahoma", "8", "-2");
        // Unlike a size of 0, a charset of 0 is applied.
        row("charset 0 applied", m, m, "0", false, "Tahoma", 8, 0, "Tahoma", "8", "0");
        // Qt has no negative font sizes: the size stays, and the value is left as it is.
        row("negative size kept", m, "-11", m, false, "Tahoma", 8, 1, "Tahoma", "-11", "1");
    }

    // This runs each font_data row through one activation pass on the form's font.
    void font() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, size);
        QFETCH(QByteArray, charset);
        QFETCH(bool, addBracket);
        QFETCH(QString, family);
        QFETCH(int, pointSize);
        QFETCH(int, charsetAfter);
        QFETCH(QByteArray, nameAfter);
        QFETCH(QByteArray, sizeAfter);
        QFETCH(QByteArray, charsetAfter_);
        // Only the keys a row supplies are written under the form's section.
        QByteArray content = "[TSmallForm]\r\n";
        if (name != missing)
            content += "SmallForm_FontName=" + name + "\r\n";
        if (size != missing)
            content += "SmallForm_FontSize=" + size + "\r\n";
        if (charset != missing)
            content += "SmallForm_FontCharset=" + charset + "\r\n";
        QVERIFY(writeFileBytes(file(QStringLiteral("Lang.sml")), content));

        TSmallForm form;
        TsmlFormLangRes* sml = makeLangRes(form);
        sml->setAddBracket(addBracket);
        sml->setActive(true);

        QCOMPARE(form.font().family(), family);
        // A size from the file is set in pixels, its points counting 96 dots per inch whatever the screen.
        const QFont font = form.font();
        // A size that comes from the file shows up as a pixel size. For example, 12 points gives
        // 12 × 96 / 72 = 16 pixels. Without one, the point size stays as it was.
        if (font.pixelSize() > 0)
            QCOMPARE(font.pixelSize(), qRound(pointSize * 96.0 / 72.0));
        else
            QCOMPARE(font.pointSize(), pointSize);
        // The charset is read from the component, because QFont keeps none.
        QCOMPARE(sml->fontCharset(), charsetAfter);
        const QByteArray bytes = fileBytes(file(QStringLiteral("Lang.sml")));
        QCOMPARE(valueOf(bytes, "SmallForm_FontName"), nameAfter);
        QCOMPARE(valueOf(bytes, "SmallForm_FontSize"), sizeAfter);
        QCOMPARE(valueOf(bytes, "SmallForm_FontCharset"), charsetAfter_);
    }

    // The character set a file set is what the next file gets written back.
    void charsetCarriesOverToTheNextFile() {
        QVERIFY(writeFileBytes(file(QStringLiteral("Lang.sml")), "[TSmallForm]\r\nSmallForm_FontCharset=238\r\n"));
        TSmallForm form;
        TsmlFormLangRes* sml = makeLangRes(form);
        sml->setActive(true);
        // Other.sml does not exist, so the pass on it writes back, and it writes the 238 taken
        // from Lang.sml instead of the form's starting 1.
        sml->setLangFileName(QStringLiteral("Other.sml"));
        QCOMPARE(valueOf(fileBytes(file(QStringLiteral("Other.sml"))), "SmallForm_FontCharset"), QByteArray("238"));
    }

    // The rows show that matching ignores case but needs the whole name. Properties declared by
    // Qt, such as "Font", are found, and non-text ones count too. A frame has a Hint but no
    // Caption.
    void hasProperty_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("has");
        const auto row = [](const char* tag, const QString& owner, const QString& name, bool has) {
            QTest::newRow(tag) << owner << name << has;
        };
        row("design name", "button", "Caption", true);
        row("lower case", "button", "caption", true);
        row("upper case", "button", "CAPTION", true);
        row("inherited from Qt", "button", "Font", true);
        row("not declared", "button", "Filter", false);
        row("prefix only", "button", "Capt", false);
        row("longer", "button", "Captions", false);
        row("empty", "button", "", false);
        row("not a text", "button", "Enabled", true);
        row("form caption", "form", "caption", true);
        row("frame has no caption", "frame", "Caption", false);
        row("frame hint", "frame", "HINT", true);
    }

    void hasProperty() {
        QFETCH(QString, owner);
        QFETCH(QString, name);
        QFETCH(bool, has);
        TSmallForm form;
        TFrame frame;
        const QObject* object = owner == "button" ? form.button
                                : owner == "form" ? &form
                                                  : static_cast<QObject*>(&frame);
        // HasProperty is a free function that takes any QObject.
        QCOMPARE(HasProperty(object, name), has);
    }

    // TEdit's own property "Text" (widgets/Controls.h) is chosen over Qt's own "text", whichever spelling asks.
    void findPropertyPrefersExactThenMostDerived() {
        // An exact-case match is preferred, so "text" finds the inherited Qt property. A
        // case-insensitive match picks TEdit's own "Text".
        TEdit edit;
        QCOMPARE(QByteArray(FindProperty(&edit, QStringLiteral("Text")).name()), QByteArray("Text"));
        QCOMPARE(QByteArray(FindProperty(&edit, QStringLiteral("text")).name()), QByteArray("text"));
        QCOMPARE(QByteArray(FindProperty(&edit, QStringLiteral("TEXT")).name()), QByteArray("Text"));
    }

    // Language files written by other programs read as Windows reads them, and what a pass writes back
    // goes after their lines in their own encoding.
    void languageFilesOfOtherPrograms_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("after");
        const auto row = [](const char* name, const QByteArray& before, const QString& shown, const QByteArray& after) {
            QTest::newRow(name) << before << shown << after;
        };
        // These font lines end in lone CRs, the way such files separate lines.
        const QByteArray font = "SmallForm_FontName=Tahoma\rSmallForm_FontSize=8\rSmallForm_FontCharset=1\r";
        // When the key is present, nothing is written, and the file stays the same byte for byte.
        row("lone CRs", "[TSmallForm]\r" + font + "Btn_Caption=Los\r", "Los",
            "[TSmallForm]\r" + font + "Btn_Caption=Los\r");
        // The written-back caption is appended after the existing lines and ends in CRLF, while
        // the old lines keep their lone CRs.
        row("lone CRs, text written back", "[TSmallForm]\r" + font, "Start",
            "[TSmallForm]\r" + font + "Btn_Caption=Start\r\n");
        // The text shown stops at the NUL. The file is left unchanged because the key was present.
        row("NUL ends the text", "[TSmallForm]\r" + font + "Btn_Caption=Los\0Go\r"_ba, "Los",
            "[TSmallForm]\r" + font + "Btn_Caption=Los\0Go\r"_ba);
        const QString utf16Font = u"SmallForm_FontName=Tahoma\r\nSmallForm_FontSize=8\r\nSmallForm_FontCharset=1\r\n"_s;
        // The caption holds non-ASCII text that must survive reading as UTF-16LE.
        const QByteArray cyrillic = utf16LeFile(u"[TSmallForm]\r\n"_s + utf16Font + u"Btn_Caption=Пуск\r\n"_s);
        row("UTF-16LE", cyrillic, u"Пуск"_s, cyrillic);
        // Only the font name is present. The size, charset and caption are appended in UTF-16LE
        // after the existing lines, and no form caption is added because it is switched off below.
        row("UTF-16LE, texts written back", utf16LeFile(u"[TSmallForm]\r\nSmallForm_FontName=Tahoma\r\n"_s), "Start",
            utf16LeFile(u"[TSmallForm]\r\n"_s + utf16Font + u"Btn_Caption=Start\r\n"_s));
    }

    void languageFilesOfOtherPrograms() {
        QFETCH(QByteArray, before);
        QFETCH(QString, shown);
        QFETCH(QByteArray, after);
        QVERIFY(writeFileBytes(file(QStringLiteral("Lang.sml")), before));

        TSmallForm form;
        TsmlFormLangRes* sml = makeLangRes(form);
        sml->setIgnoreFormCaption(true);
        sml->setActive(true);
        QCOMPARE(form.button->text(), shown);
        QCOMPARE(fileBytes(file(QStringLiteral("Lang.sml"))), after);
    }

    // A write-back on a full disk ends the pass with the error and leaves the language file as it was.
    void writeBackOnFullDiskKeepsTheFile() {
        // A 64 KiB disk is mounted at the test directory, and the test is skipped where that
        // cannot be done.
        SmallDisk disk(m_dir.path(), 64 * 1024);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QByteArray before = "[TSmallForm]\r\nSmallForm_FontName=Arial\r\n";
        QVERIFY(writeFileBytes(file(QStringLiteral("Lang.sml")), before));
        // Filling the disk leaves no room for the write-back that follows.
        QVERIFY(disk.fill(0));

        TSmallForm form;
        TsmlFormLangRes* sml = makeLangRes(form);
        QString message;
        try {
            // The file has a font name but no size, charset or caption, so the pass has to write
            // back, and that write fails.
            sml->setActive(true);
        } catch (const EIniFileException& error) {
            message = error.message();
        }
        QCOMPARE(message, QStringLiteral("Unable to write to ") + file(QStringLiteral("Lang.sml")));
        // The font name read before the failing write is still applied.
        QCOMPARE(form.font().family(), QStringLiteral("Arial"));
        QCOMPARE(fileBytes(file(QStringLiteral("Lang.sml"))), before);
    }

    // The rows cover two ways the target directory can be unusable.
    void writeFailurePropagates_data() {
        QTest::addColumn<bool>("directoryIsFile");
        QTest::newRow("directory missing") << false;
        QTest::newRow("directory is a file") << true;
    }

    // A refused write ends the pass and reaches whoever wrote the property; nothing catches it.
    void writeFailurePropagates() {
        QFETCH(bool, directoryIsFile);
        // A plain file named "sub" stands where the directory would go.
        if (directoryIsFile)
            QVERIFY(writeFileBytes(file(QStringLiteral("sub")), "not a directory"));
        TSmallForm form;
        TsmlFormLangRes sml(&form, m_dir.path());
        // The component is not active yet, so setting the name reads and writes nothing.
        sml.setLangFileName(QStringLiteral("sub\\Lang.sml"));
        const QString expected = QStringLiteral("Unable to write to ") + m_dir.path() + QStringLiteral("/sub/Lang.sml");

        // The spy counts passes that finish. The failing pass must emit nothing.
        QSignalSpy passes(&sml, &TsmlLangRes::languageApplied);
        try {
            sml.setActive(true);
            QFAIL("no error");
        } catch (const EIniFileException& error) {
            QCOMPARE(error.message(), expected);
        }
        // Active stays true even though activation threw.
        QVERIFY(sml.active());
        QCOMPARE(passes.count(), 0);
        // While active, writing AutoCreateMode or the file name starts another pass, and each pass
        // throws the same write error.
        QVERIFY_THROWS_EXCEPTION(EIniFileException, sml.setProperty("AutoCreateMode", true));
        QVERIFY_THROWS_EXCEPTION(EIniFileException, sml.setLangFileName(QStringLiteral("sub/Lang.sml")));
    }
};

// QTEST_MAIN creates the application object and runs each private slot as a test. The moc include
// is needed because the Q_OBJECT classes are declared in this file.
QTEST_MAIN(TestLangRes)
#include "tst_langres.moc"
