/*
 * Runs the form-level translation pass. The constructor hooks the three editable lists to
 * ListsChanged, and each flag setter stores its value and then calls RefreshLanguage, so any edit
 * runs a new full pass. ApplyLanguage targets the form, or else the frame; a data-module owner
 * sets neither, so its pass returns at once. The owner's font and its own texts are translated
 * first, then each directly owned component is sent through applyComponent, which picks the
 * element operations by the component's class.
 */
#include "lang/SMLFormLangRes.h"

#include "lang/SMLPublic.h"
#include "platform/ComponentOwner.h"

TsmlFormLangRes::TsmlFormLangRes(QObject* owner, const QString& baseDirectory)
    : TsmlLangRes(owner, baseDirectory) {
    // The lists already hold their default lines when this runs, so filling them raises no
    // refresh. Until Active is written, the refreshes these handlers start return at once.
    connectLists();
}

TsmlFormLangRes::~TsmlFormLangRes() = default;

void TsmlFormLangRes::connectLists() {
    // The lambda captures this. The lists are members, so no handler can outlive the component it
    // calls into.
    for (TStringList* list : {&m_stringProperties, &m_stringsProperties, &m_ignoreControls})
        list->setOnChange([this](TStringList* changed) { ListsChanged(changed); });
}

void TsmlFormLangRes::ListsChanged(TStringList*) {
    RefreshLanguage();
}

void TsmlFormLangRes::setIgnoreFormCaption(bool ignore) {
    m_ignoreFormCaption = ignore;
    RefreshLanguage();
}

void TsmlFormLangRes::setIncludeListViewItems(bool include) {
    m_includeListViewItems = include;
    RefreshLanguage();
}

void TsmlFormLangRes::setIncludeListViewHead(bool include) {
    m_includeListViewHead = include;
    RefreshLanguage();
}

void TsmlFormLangRes::setIncludeTreeViewItems(bool include) {
    m_includeTreeViewItems = include;
    RefreshLanguage();
}

void TsmlFormLangRes::ApplyLanguage() {
    // Forms win over frames. Only one of the two is set anyway, and a data module leaves both
    // null.
    QObject* owner = OwnerForm() ? OwnerForm() : OwnerFrame();
    if (!owner)
        return;
    ApplyFont(owner);
    applyOwnerTexts(owner);
    const auto* componentOwner = dynamic_cast<const ComponentOwner*>(owner);
    if (!componentOwner)
        return;
    // Counted once, now: a copy, so the walk is not disturbed by what the pass does.
    const QList<QObject*> components = componentOwner->components();
    // Each component is looked up by class name through inherits(). A subclass of TListView, for
    // example, takes the list-view branch too.
    for (QObject* component : components)
        applyComponent(component);
}

void TsmlFormLangRes::applyOwnerTexts(QObject* owner) {
    const QString caption = QStringLiteral("Caption");
    // IgnoreFormCaption only affects the owner. Components' "Caption" lines are still translated
    // in applyComponent.
    for (const QString& property : m_stringProperties.lines()) {
        // Exact comparison on purpose: a line "caption" is still translated, found by HasProperty.
        if (m_ignoreFormCaption && property == caption)
            continue;
        if (HasProperty(owner, property))
            ApplyStringProperty(owner, property);
    }
    for (const QString& property : m_stringsProperties.lines()) {
        if (HasProperty(owner, property))
            ApplyStringsProperty(owner, property);
    }
}

void TsmlFormLangRes::applyComponent(QObject* component) {
    // The TsmlFormLangRes check makes the component skip itself, since it registered in its
    // owner's list.
    if (component->inherits("TsmlFormLangRes") || component->inherits("TTimer") || component->inherits("TMenuItem"))
        return;
    if (m_ignoreControls.lines().contains(component->objectName(), Qt::CaseSensitive))
        return;
    // A list view never falls through to the generic property loop. With both flags false, it gets
    // no translation at all.
    if (component->inherits("TListView")) {
        if (m_includeListViewHead)
            ApplyListColumns(component);
        if (m_includeListViewItems)
            ApplyListItems(component);
    } else if (component->inherits("TTreeView") && m_includeTreeViewItems) {
        ApplyTreeNodes(component);
    } else if (component->inherits("THeaderControl")) {
        ApplyHeaderSections(component);
    } else if (component->inherits("TDBGrid")) {
        ApplyGridColumns(component);
    } else {
        for (const QString& property : m_stringProperties.lines()) {
            if (HasProperty(component, property))
                ApplyStringProperty(component, property);
        }
        for (const QString& property : m_stringsProperties.lines()) {
            if (HasProperty(component, property))
                ApplyStringsProperty(component, property);
        }
    }
}
