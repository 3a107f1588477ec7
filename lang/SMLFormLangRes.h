#pragma once

#include "lang/SMLLangRes.h"
#include "lang/TStringList.h"

#include <QStringList>

// The language component placed on a form or frame. Each pass translates the owner's font, the owner's
// own text and string-list properties, and every component the owner owns directly (its ComponentOwner
// list, in order), choosing the element operations by the component's kind:
// - skipped: any TsmlFormLangRes, TTimer or TMenuItem, and every component whose Name equals a line of
//   IgnoreControls exactly (case included);
// - TListView: its column captions if IncludeListViewHead, then its items if IncludeListViewItems;
// - TTreeView with IncludeTreeViewItems: its nodes; without the flag it counts as any other component;
// - THeaderControl: its section texts; TDBGrid: its column titles;
// - any other: every StringProperties line it declares, then every StringsProperties line it declares.
// A data module as owner gets passes that do nothing.
//
// Every property write below, and every change of one of the three lists (one per edit, or one per
// batch such as a whole-list write), ends with RefreshLanguage: one full pass while Active.
// A window creates it after its other components, with itself as owner (the constructor registers it),
// names it, writes its settings in the order its properties are declared and Active last (as shell/Main.cpp does):
// that write runs the first pass.
class TsmlFormLangRes : public TsmlLangRes {
    Q_OBJECT
    // After those of TsmlLangRes, in the order a stored form description applies them, Active last.
    Q_PROPERTY(QStringList StringProperties READ stringProperties WRITE setStringProperties)
    Q_PROPERTY(QStringList StringsProperties READ stringsProperties WRITE setStringsProperties)
    Q_PROPERTY(QStringList IgnoreControls READ ignoreControls WRITE setIgnoreControls)
    Q_PROPERTY(bool IgnoreFormCaption READ ignoreFormCaption WRITE setIgnoreFormCaption)
    Q_PROPERTY(bool IncludeListViewItems READ includeListViewItems WRITE setIncludeListViewItems)
    Q_PROPERTY(bool IncludeListViewHead READ includeListViewHead WRITE setIncludeListViewHead)
    Q_PROPERTY(bool IncludeTreeViewItems READ includeTreeViewItems WRITE setIncludeTreeViewItems)
    Q_PROPERTY(bool Active READ active WRITE setActive)

public:
    // baseDirectory stands for the executable's directory (a window's or a test's own directory).
    TsmlFormLangRes(QObject* owner, const QString& baseDirectory);
    ~TsmlFormLangRes() override;

    // The lines; writing copies them into the list, which then notifies once.
    QStringList stringProperties() const { return m_stringProperties.lines(); }
    void setStringProperties(const QStringList& lines) { m_stringProperties.assign(lines); }
    QStringList stringsProperties() const { return m_stringsProperties.lines(); }
    void setStringsProperties(const QStringList& lines) { m_stringsProperties.assign(lines); }
    QStringList ignoreControls() const { return m_ignoreControls.lines(); }
    void setIgnoreControls(const QStringList& lines) { m_ignoreControls.assign(lines); }

    // The list objects themselves, for editing in place; they live as long as the component.
    TStringList& stringPropertiesList() { return m_stringProperties; }
    TStringList& stringsPropertiesList() { return m_stringsProperties; }
    TStringList& ignoreControlsList() { return m_ignoreControls; }

    bool ignoreFormCaption() const { return m_ignoreFormCaption; }
    void setIgnoreFormCaption(bool ignore);
    bool includeListViewItems() const { return m_includeListViewItems; }
    void setIncludeListViewItems(bool include);
    bool includeListViewHead() const { return m_includeListViewHead; }
    void setIncludeListViewHead(bool include);
    bool includeTreeViewItems() const { return m_includeTreeViewItems; }
    void setIncludeTreeViewItems(bool include);

    // The change handler of the three lists: whichever changed, RefreshLanguage.
    void ListsChanged(TStringList* list);

protected:
    void ApplyLanguage() override;

private:
    void connectLists();
    void applyOwnerTexts(QObject* owner);
    void applyComponent(QObject* component);

    // Destroyed in reverse order, raising no notification.
    TStringList m_stringProperties{{QStringLiteral("Caption")}};
    TStringList m_stringsProperties{{QStringLiteral("Tabs"), QStringLiteral("Items")}};
    TStringList m_ignoreControls;
    bool m_ignoreFormCaption = false;
    bool m_includeListViewItems = false;
    bool m_includeListViewHead = false;
    bool m_includeTreeViewItems = false;
};
