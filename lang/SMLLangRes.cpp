/*
 * Implements the lookup, apply and write-back of single texts shared by the language components.
 * RefreshLanguage brackets each pass with a depth counter and drops the cached snapshot at both
 * ends. Each element operation opens a FileUse, which reuses or creates the pass's IniSnapshot of
 * languageFile(). applyText then reads one key in the section named after the owner's class.
 * Elements that are not properties (list, tree, header, grid) are reached through named invokable
 * methods; the helpers below return 0 or an empty text when the call does not happen.
 */
#include "lang/SMLLangRes.h"

#include "lang/SMLPublic.h"
#include "platform/ComponentOwner.h"
#include "platform/Errors.h"
#include "settings/IniFile.h"
#include "settings/IniSnapshot.h"

#include <QDir>
#include <QFont>
#include <QMetaObject>
#include <QMetaProperty>
#include <QScopeGuard>
#include <QStringList>

namespace {

// Builds keys such as "List1_Items" with index 2, which gives "List1_Items[2]".
QString indexed(const QString& prefix, int index) {
    return prefix + u'[' + QString::number(index) + u']';
}

// The control's invokable methods (see the header); a control without them has no elements.
int invokeCount(QObject* control, const char* method) {
    int count = 0;
    // The result of invokeMethod is ignored. When the method is missing or its signature differs,
    // count keeps its 0, so the loops run no iterations.
    QMetaObject::invokeMethod(control, method, Qt::DirectConnection, Q_RETURN_ARG(int, count));
    return count;
}

int invokeCount(QObject* control, const char* method, int index) {
    int count = 0;
    QMetaObject::invokeMethod(control, method, Qt::DirectConnection, Q_RETURN_ARG(int, count), Q_ARG(int, index));
    return count;
}

QString invokeText(QObject* control, const char* method, int index) {
    QString text;
    QMetaObject::invokeMethod(control, method, Qt::DirectConnection, Q_RETURN_ARG(QString, text), Q_ARG(int, index));
    return text;
}

QString invokeText(QObject* control, const char* method, int index, int subIndex) {
    QString text;
    QMetaObject::invokeMethod(control, method, Qt::DirectConnection, Q_RETURN_ARG(QString, text), Q_ARG(int, index),
                              Q_ARG(int, subIndex));
    return text;
}

void invokeSet(QObject* control, const char* method, int index, const QString& text) {
    QMetaObject::invokeMethod(control, method, Qt::DirectConnection, Q_ARG(int, index), Q_ARG(QString, text));
}

void invokeSet(QObject* control, const char* method, int index, int subIndex, const QString& text) {
    QMetaObject::invokeMethod(control, method, Qt::DirectConnection, Q_ARG(int, index), Q_ARG(int, subIndex),
                              Q_ARG(QString, text));
}

bool isText(const QMetaProperty& property) {
    // Only an exact QString type counts. An int or QByteArray property reads as not text.
    return property.metaType().id() == QMetaType::QString;
}

// A font set in pixels has no point size; pixels count at 96 dots per inch, as in the window's layout in
// shell/MainLayout.cpp.
int pointSizeOf(const QFont& font) {
    // Example: a font of 16 pixels with no point size gives qRound(16 × 72 / 96) = 12 points.
    if (font.pointSize() > 0 || font.pixelSize() <= 0)
        return font.pointSize();
    return qRound(font.pixelSize() * 72.0 / 96.0);
}

} // namespace

// The language file for one element operation: the running pass's snapshot, read at the pass's first
// element operation (or again when the pass has come to use another file); outside a pass, one read for
// this operation alone.
class TsmlLangRes::FileUse {
public:
    explicit FileUse(TsmlLangRes& component)
        : m_component(component) {
        const QString path = component.languageFile();
        // The snapshot is replaced when the path differs, for example after LangFileName is
        // written in the course of a pass.
        if (!component.m_passFile || component.m_passFile->fileName() != path)
            component.m_passFile = std::make_shared<IniSnapshot>(IniFile(path));
        m_file = component.m_passFile;
    }
    ~FileUse() {
        // Outside a pass, the snapshot is dropped, so a single operation leaves none behind.
        // Inside a pass, it stays for the next operation.
        if (m_component.m_passDepth == 0)
            m_component.m_passFile.reset();
    }
    FileUse(const FileUse&) = delete;
    FileUse& operator=(const FileUse&) = delete;

    IniSnapshot& file() const { return *m_file; }

private:
    TsmlLangRes& m_component;
    // Shared ownership keeps this operation's snapshot alive if a nested RefreshLanguage resets
    // m_passFile meanwhile.
    std::shared_ptr<IniSnapshot> m_file;
};

TsmlLangRes::TsmlLangRes(QObject* owner, const QString& baseDirectory)
    : QObject(checkedOwner(owner))
    , m_owner(owner)
    , m_baseDirectory(baseDirectory)
    , m_langFilePath(QStringLiteral("DefLang.ini")) {
    // The separator lets setLangFileName and languageFile simply concatenate. An empty base stays
    // empty, so relative paths then resolve against the current directory.
    if (!m_baseDirectory.isEmpty() && !m_baseDirectory.endsWith(u'/') && !m_baseDirectory.endsWith(u'\\'))
        m_baseDirectory += u'/';
    // Any owner that passed checkedOwner and is neither a TForm nor a TDataModule is a TFrame.
    if (owner->inherits("TForm"))
        m_ownerForm = owner;
    else if (owner->inherits("TDataModule"))
        m_ownerDataModule = owner;
    else
        m_ownerFrame = owner;
    // Registration puts the component in the list its own pass walks, which is why the form pass
    // skips TsmlFormLangRes.
    if (auto* components = dynamic_cast<ComponentOwner*>(owner))
        components->addComponent(this);
}

TsmlLangRes::~TsmlLangRes() = default;

QObject* TsmlLangRes::checkedOwner(QObject* owner) {
    if (!owner || !(owner->inherits("TForm") || owner->inherits("TDataModule") || owner->inherits("TFrame")))
        throw Exception(QStringLiteral("Owner must be a Form or a DataModule!"));
    return owner;
}

QString TsmlLangRes::langFileName() const {
    qsizetype last = -1;
    // Example: "C:\lang\Deutsch.ini" gives "Deutsch.ini", and "C:x.ini" gives "x.ini".
    for (const QChar separator : {u'\\', u'/', u':'})
        last = qMax(last, m_langFilePath.lastIndexOf(separator));
    return m_langFilePath.mid(last + 1);
}

void TsmlLangRes::setLangFileName(const QString& fileName) {
    // With base "/app/", the name "sub\De.ini" is stored as "/app/sub\De.ini", which languageFile
    // turns into "/app/sub/De.ini".
    m_langFilePath = m_baseDirectory + fileName;
    RefreshLanguage();
}

QString TsmlLangRes::languageFile() const {
    QString path = m_langFilePath;
    path.replace(u'\\', u'/');
    // A path stored by setLangFileName already carries the base. Prepending only matters for a
    // relative base or the initial "DefLang.ini".
    if (QDir::isRelativePath(path))
        path.prepend(m_baseDirectory);
    return path;
}

void TsmlLangRes::setIgnoreEmptyString(bool ignore) {
    m_ignoreEmptyString = ignore;
    RefreshLanguage();
}

void TsmlLangRes::setAutoCreateMode(bool autoCreate) {
    m_autoCreateMode = autoCreate;
    RefreshLanguage();
}

QString TsmlLangRes::version() const {
    return QStringLiteral("1.6");
}

void TsmlLangRes::setActive(bool active) {
    m_active = active;
    RefreshLanguage();
}

void TsmlLangRes::RefreshLanguage() {
    if (!m_active || m_designing)
        return;
    {
        // Every pass reads the file as it is when it starts. A pass that another one started in its course
        // drops the outer pass's snapshot too, so that the outer one reads again what the inner one wrote.
        m_passFile.reset();
        ++m_passDepth;
        // The guard also runs when ApplyLanguage throws, so depth and snapshot are restored. The
        // signal below is then not emitted.
        const auto end = qScopeGuard([this] {
            --m_passDepth;
            m_passFile.reset();
        });
        ApplyLanguage();
    }
    // Emitted after the depth is back down, so a slot that calls RefreshLanguage starts a fresh
    // outer pass.
    Q_EMIT languageApplied();
}

QString TsmlLangRes::DecodeValue(const QString& value) {
    // "<>" gives "". A lone "<", or "<a" without a closing bracket, is returned as it stands.
    if (value.size() >= 2 && value.startsWith(u'<') && value.endsWith(u'>'))
        return value.mid(1, value.size() - 2);
    return value;
}

QString TsmlLangRes::EncodeValue(const QString& text) const {
    return m_addBracket ? u'<' + text + u'>' : text;
}

QString TsmlLangRes::section() const {
    // Two windows of the same class share one section. A class without Q_OBJECT reports its
    // nearest declared base's name.
    return QString::fromLatin1(m_owner->metaObject()->className());
}

void TsmlLangRes::applyText(IniSnapshot& file, const QString& key, const QString& current,
                            const std::function<void(const QString&)>& apply) const {
    const QString value = file.readString(section(), key, QString());
    // An empty stored value counts as absent, so "<>" is the only way to store the empty text.
    if (!value.isEmpty()) {
        apply(DecodeValue(value));
        return;
    }
    // The write-back changes only the file, never the control. A plain "" written here reads as
    // absent again, so it is written again on every pass.
    if (m_autoCreateMode && (!current.isEmpty() || !m_ignoreEmptyString))
        file.writeString(section(), key, EncodeValue(current));
}

void TsmlLangRes::ApplyFont(QObject* control) {
    // Checked before FileUse, so a control without a Font property causes no file read.
    if (!HasProperty(control, QStringLiteral("Font")))
        return;
    const FileUse use(*this);
    IniSnapshot& file = use.file();
    const QMetaProperty property = FindProperty(control, QStringLiteral("Font"));
    QVariant value = property.read(control);
    // Only a property holding exactly a QFont is translated.
    if (value.metaType() != QMetaType::fromType<QFont>())
        return;
    QFont font = value.value<QFont>();
    const QString name = control->objectName();

    const QString faceKey = name + QStringLiteral("_FontName");
    const QString face = file.readString(section(), faceKey, QString());
    if (!face.isEmpty()) {
        font.setFamily(DecodeValue(face));
        property.write(control, font);
    } else if (m_autoCreateMode) {
        file.writeString(section(), faceKey, EncodeValue(font.family()));
    }

    const QString sizeKey = name + QStringLiteral("_FontSize");
    // The default 0 stands for absent, so a stored 0 is treated as missing and rewritten in
    // auto-create mode.
    const int size = file.readInteger(section(), sizeKey, 0);
    if (size != 0) {
        // A negative size (a character height under the Windows font rules, as in language files written by other
        // programs) has no Qt counterpart: left unchanged.
        if (size > 0) {
            // Points count 96 dots per inch, as the window's layout does, whatever the screen's resolution.
            font.setPixelSize(qRound(size * 96.0 / 72.0));
            property.write(control, font);
        }
    } else if (m_autoCreateMode) {
        // Written in points through pointSizeOf, so a pixel-sized font is written back as points
        // (16 px as 12).
        file.writeInteger(section(), sizeKey, pointSizeOf(font));
    }

    const QString charsetKey = name + QStringLiteral("_FontCharset");
    const int charset = file.readInteger(section(), charsetKey, -1);
    // The default -1 marks absence, so -1 itself can never be stored as a charset.
    if (charset != -1)
        m_fontCharset = (charset % 256 + 256) % 256;
    else if (m_autoCreateMode)
        file.writeInteger(section(), charsetKey, m_fontCharset);
}

void TsmlLangRes::ApplyStringProperty(QObject* component, const QString& propertyName) {
    const FileUse use(*this);
    IniSnapshot& file = use.file();
    const QMetaProperty property = FindProperty(component, propertyName);
    // Anything but a text property reads as the empty text and takes nothing.
    const QString current = isText(property) ? property.read(component).toString() : QString();
    // Example key: "Button1_Caption".
    applyText(file, component->objectName() + u'_' + propertyName, current, [&](const QString& text) {
        if (isText(property))
            property.write(component, text);
    });
}

void TsmlLangRes::ApplyStringsProperty(QObject* component, const QString& propertyName) {
    const FileUse use(*this);
    IniSnapshot& file = use.file();
    const QMetaProperty property = FindProperty(component, propertyName);
    // Only a property of exactly QStringList type is handled. Any other type leaves the file
    // untouched.
    if (property.metaType() != QMetaType::fromType<QStringList>())
        return;
    const QString prefix = component->objectName() + u'_' + propertyName;
    // Counted once. If the list shrinks during the loop, later indexes read as empty and are not
    // written to the control.
    const qsizetype count = property.read(component).toStringList().size();
    for (int i = 0; i < count; ++i) {
        // The property hands out copies: read the line now and write the whole list back to replace it.
        QStringList lines = property.read(component).toStringList();
        const QString current = i < lines.size() ? lines.at(i) : QString();
        applyText(file, indexed(prefix, i), current, [&](const QString& text) {
            // Guards against the list having shrunk since this iteration read it.
            if (i < lines.size()) {
                lines[i] = text;
                property.write(component, lines);
            }
        });
    }
}

void TsmlLangRes::applyIndexedTexts(QObject* control, const char* countMethod, const char* textMethod,
                                    const char* setMethod, const QString& keySuffix) {
    const FileUse use(*this);
    IniSnapshot& file = use.file();
    const QString prefix = control->objectName() + keySuffix;
    // The text of each element is read just before its own lookup, after earlier elements were
    // set.
    const int count = invokeCount(control, countMethod);
    for (int i = 0; i < count; ++i) {
        applyText(file, indexed(prefix, i), invokeText(control, textMethod, i),
                  [&](const QString& text) { invokeSet(control, setMethod, i, text); });
    }
}

void TsmlLangRes::ApplyHeaderSections(QObject* headerControl) {
    // Example key: "Header1_SectionsText[0]".
    applyIndexedTexts(headerControl, "sectionCount", "sectionText", "setSectionText", QStringLiteral("_SectionsText"));
}

void TsmlLangRes::ApplyListColumns(QObject* listView) {
    applyIndexedTexts(listView, "columnCount", "columnCaption", "setColumnCaption", QStringLiteral("_ColumnCaption"));
}

void TsmlLangRes::ApplyListItems(QObject* listView) {
    const FileUse use(*this);
    IniSnapshot& file = use.file();
    const QString name = listView->objectName();
    const int count = invokeCount(listView, "itemCount");
    for (int i = 0; i < count; ++i) {
        applyText(file, indexed(name + QStringLiteral("_ItemCaption"), i), invokeText(listView, "itemCaption", i),
                  [&](const QString& text) { invokeSet(listView, "setItemCaption", i, text); });
        // Example keys for item 2: "List1_ItemCaption[2]", then "List1_SubItem[2]Caption[0]" and
        // so on.
        const QString subPrefix = indexed(name + QStringLiteral("_SubItem"), i) + QStringLiteral("Caption");
        // Counted after the item caption is set, once per item.
        const int subCount = invokeCount(listView, "subItemCount", i);
        for (int j = 0; j < subCount; ++j) {
            applyText(file, indexed(subPrefix, j), invokeText(listView, "subItem", i, j),
                      [&](const QString& text) { invokeSet(listView, "setSubItem", i, j, text); });
        }
    }
}

void TsmlLangRes::ApplyTreeNodes(QObject* treeView) {
    // Tree nodes use "_ItemText", such as "Tree1_ItemText[3]" for the fourth node in depth-first
    // order.
    applyIndexedTexts(treeView, "nodeCount", "nodeText", "setNodeText", QStringLiteral("_ItemText"));
}

void TsmlLangRes::ApplyGridColumns(QObject* grid) {
    // Grid titles use "_ColumnsCaption", which is distinct from the list view's "_ColumnCaption".
    applyIndexedTexts(grid, "gridColumnCount", "gridColumnTitle", "setGridColumnTitle",
                      QStringLiteral("_ColumnsCaption"));
}
