#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class IniSnapshot;

// Ties one form, frame or data module (its owner) to one language file, and holds the rules by which a
// single interface text is looked up in that file, applied, and written back when the file lacks it.
// Derived classes supply the pass (ApplyLanguage) that decides which elements are translated.
//
// Language file: an INI file with one section per owner, named by the owner's class name. Keys are the
// element's component Name followed by a suffix ("_Caption", "_Tabs[0]", "_FontName", ...). A value
// "<...>" loses its brackets on reading, so "<>" stands for the empty text; an empty value counts as
// absent. A pass reads the file once, at its first element operation (an IniSnapshot), and each
// write-back goes through to the file at once and into what the pass reads, so what one element operation
// wrote back the next one sees. Nothing is kept between passes.
//
// The owner must be a form ("TForm" or derived), a data module ("TDataModule") or a frame ("TFrame"),
// tested by class name through the meta-object system; its components are taken from its
// ComponentOwner list. The component registers itself there and takes the owner as its QObject parent.
//
// Errors: a refused write throws EIniFileException out of the element operation, the pass and the
// property write that started it; texts applied before it stay applied.
class TsmlLangRes : public QObject {
    Q_OBJECT
    // In the order a stored form description applies them.
    Q_PROPERTY(QString LangFileName READ langFileName WRITE setLangFileName)
    Q_PROPERTY(bool IgnoreEmptyString READ ignoreEmptyString WRITE setIgnoreEmptyString)
    Q_PROPERTY(bool AutoCreateMode READ autoCreateMode WRITE setAutoCreateMode)
    Q_PROPERTY(bool AddBracket READ addBracket WRITE setAddBracket)
    Q_PROPERTY(QString Version READ version WRITE setVersion)

public:
    ~TsmlLangRes() override;

    // The file name alone: the stored path after its last "\", "/" or ":".
    QString langFileName() const;
    // Stores the base directory followed by fileName unchanged (a relative directory part may use "\"),
    // then RefreshLanguage.
    void setLangFileName(const QString& fileName);
    // The stored path, "DefLang.ini" until the first write of LangFileName.
    const QString& langFilePath() const { return m_langFilePath; }
    // The file the element operations use: the stored path with "\" as "/"; a path without a directory
    // (the initial "DefLang.ini") is looked for in the base directory, never the current one.
    QString languageFile() const;
    const QString& baseDirectory() const { return m_baseDirectory; }

    bool ignoreEmptyString() const { return m_ignoreEmptyString; }
    void setIgnoreEmptyString(bool ignore);
    bool autoCreateMode() const { return m_autoCreateMode; }
    void setAutoCreateMode(bool autoCreate);
    // Used from the next pass on; starts none.
    bool addBracket() const { return m_addBracket; }
    void setAddBracket(bool addBracket) { m_addBracket = addBracket; }
    // Always "1.6"; whatever is written is dropped.
    QString version() const;
    void setVersion(const QString&) {}

    bool active() const { return m_active; }
    // Stores the flag, then RefreshLanguage: writing true runs a pass, even when it was true already.
    void setActive(bool active);

    // The state a form designer puts a component in; no pass runs in it. The program never sets it.
    void setDesigning(bool designing) { m_designing = designing; }

    // Exactly one is set: the owner, by its kind.
    QObject* OwnerForm() const { return m_ownerForm; }
    QObject* OwnerFrame() const { return m_ownerFrame; }
    QObject* OwnerDataModule() const { return m_ownerDataModule; }

    // Qt fonts carry no character set, so the component keeps the one of the owner's font (the only
    // font a pass translates): 1 (the default set) until a language file sets another, 0 to 255.
    int fontCharset() const { return m_fontCharset; }

    // Runs ApplyLanguage when active and not designing, then emits languageApplied.
    void RefreshLanguage();

    // "<text>" gives "text"; anything else is returned unchanged.
    static QString DecodeValue(const QString& value);
    // The text between "<" and ">" when AddBracket is true, else unchanged.
    QString EncodeValue(const QString& text) const;

Q_SIGNALS:
    // The end of every pass that RefreshLanguage ran (also one that found nothing to do).
    void languageApplied();

protected:
    // baseDirectory stands for the executable's directory; a missing trailing "/" is added.
    // Throws Exception "Owner must be a Form or a DataModule!" for any other owner, or none, before the
    // component exists, so nothing is registered with the owner.
    TsmlLangRes(QObject* owner, const QString& baseDirectory);

    // One translation pass over the owner.
    virtual void ApplyLanguage() = 0;

    // Element operations. Each translates every element of one kind on one component. The list, tree,
    // header and grid operations call these invokable methods of the control through the meta-object
    // system (a control that lacks them has no elements):
    //   list view:      columnCount(), columnCaption(i), setColumnCaption(i, text),
    //                   itemCount(), itemCaption(i), setItemCaption(i, text),
    //                   subItemCount(i), subItem(i, j), setSubItem(i, j, text)
    //   tree view:      nodeCount(), nodeText(i), setNodeText(i, text)   (i counted depth first)
    //   header control: sectionCount(), sectionText(i), setSectionText(i, text)
    //   data grid:      gridColumnCount(), gridColumnTitle(i), setGridColumnTitle(i, text)
    void ApplyFont(QObject* control);
    void ApplyStringProperty(QObject* component, const QString& propertyName);
    void ApplyStringsProperty(QObject* component, const QString& propertyName);
    void ApplyHeaderSections(QObject* headerControl);
    void ApplyListColumns(QObject* listView);
    void ApplyListItems(QObject* listView);
    void ApplyTreeNodes(QObject* treeView);
    void ApplyGridColumns(QObject* grid);

private:
    class FileUse;

    static QObject* checkedOwner(QObject* owner);
    QString section() const;
    // The read, apply and write-back rule for one text element.
    void applyText(IniSnapshot& file, const QString& key, const QString& current,
                   const std::function<void(const QString&)>& apply) const;
    // For the list, tree, header and grid operations: elements 0 to count()-1, counted once.
    void applyIndexedTexts(QObject* control, const char* countMethod, const char* textMethod, const char* setMethod,
                           const QString& keySuffix);

    QObject* m_owner;
    QString m_baseDirectory;
    bool m_active = false;
    QString m_langFilePath;
    bool m_ignoreEmptyString = false;
    bool m_autoCreateMode = true;
    bool m_addBracket = false;
    bool m_designing = false;
    int m_fontCharset = 1;
    QObject* m_ownerForm = nullptr;
    QObject* m_ownerDataModule = nullptr;
    QObject* m_ownerFrame = nullptr;
    // The language file as the running pass reads it; none between passes. Shared with the element
    // operation using it, which keeps it should a pass started inside the operation drop it.
    std::shared_ptr<IniSnapshot> m_passFile;
    int m_passDepth = 0;
};
