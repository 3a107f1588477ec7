/*
 * Builds the main window: the constructor fixes its size, font and icon, then creates every
 * component through add(), which names it and appends it to components() in creation order, page
 * by page and then the socket and the timer. bindEvents wires each signal to its handler through
 * the guard, so anything a handler throws reaches the error box. The language component is created
 * after every other component, nameControls then gives each control its screen-reader name, and
 * FormCreate runs only at the end, once every control it touches exists.
 */
#include "shell/Main.h"

#include "lang/LanguageSelection.h"
#include "lang/SMLFormLangRes.h"
#include "link/TClientSocket.h"
#include "platform/AnsiCodec.h"
#include "protocol/Port.h"
#include "settings/SettingsFiles.h"
#include "widgets/AccessibleNames.h"
#include "widgets/ButtonGlyph.h"
#include "widgets/Controls.h"
#include "widgets/TComboBox.h"
#include "widgets/TLMDFileOpenEdit.h"
#include "widgets/TLMDSpinEdit.h"
#include "widgets/TMonthCalendar.h"
#include "widgets/TRxClock.h"
#include "widgets/TsuiForm.h"

#include <QApplication>
#include <QHash>

// How the window is built: its controls in the order the first translation pass writes them, with their
// places (pixels at 96 dots per inch, never rescaled), captions and starting values, and which handler
// each event runs. What the handlers do is in Main.cpp.

namespace {

// Every action button on the quick page has this size; rows are actionRowStep apart, which leaves
// 7 pixels (32 - 25) between two buttons.
constexpr int actionButtonWidth = 177;
constexpr int actionButtonHeight = 25;
constexpr int actionRowStep = 32;
// Left edge of the right column of action buttons; the left column ends at 177, so the columns are
// 143 pixels apart.
constexpr int rightColumnLeft = 320;

// Rows count from 0 at the page's top; for example, row 3 of the right column gives (320, 96, 177,
// 25).
QRect actionButtonAt(int left, int row) {
    return {left, row * actionRowStep, actionButtonWidth, actionButtonHeight};
}

// The window's dialog font, "MS Sans Serif" at 8 points (11 pixels at 96 dots per inch), for which every
// place and size here was chosen. Where that face is missing, Qt substitutes the first of these installed
// faces of similar width, so that no caption is cut off; the font keeps its name, as language files name it.
QFont dialogFont() {
    const QString designFace = QStringLiteral("MS Sans Serif");
    // Substitutes are inserted only while the face has none registered, so calling this a second
    // time does not add the list again.
    if (QFont::substitutes(designFace).isEmpty())
        QFont::insertSubstitutions(designFace, {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                                                QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                                QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans Condensed")});
    QFont font(designFace);
    // A pixel size rather than a point size, so the text stays 11 pixels whatever the screen's
    // dots per inch, matching the fixed pixel places.
    font.setPixelSize(11);
    return font;
}

// Pictures are taken from the resource tree by base name; for example, "floppy" reads
// ":/pictures/floppy.xpm".
QIcon picture(const char* name) {
    return glyphIcon(QStringLiteral(":/pictures/") + QString::fromLatin1(name) + QStringLiteral(".xpm"));
}

// Gives every control a name that screen readers read, in the language shown: its caption, else its hint
// (the shipped language files give one to each control without a caption), else the built-in name below.
// The language box is left to Qt, which names an editable box after its text, the language in force.
void nameControls(TShutdown& form) {
    auto* names = new AccessibleNames(&form);
    // Keyed by objectName; a control missing from this table gets an empty built-in name from
    // value(), so only its caption or hint can name it.
    const QHash<QString, QString> builtInNames = {
        {QStringLiteral("Calendar"), QStringLiteral("Dátum")},
        {QStringLiteral("Idopont"), QStringLiteral("Idő")},
        {QStringLiteral("Save1"), QStringLiteral("Beállítások mentése")},
        {QStringLiteral("Save2"), QStringLiteral("Beállítások mentése")},
        {QStringLiteral("Save3"), QStringLiteral("Beállítások mentése")},
        {QStringLiteral("Save4"), QStringLiteral("Beállítások mentése")},
        {QStringLiteral("RxClock1"), QStringLiteral("Pontos idő")},
        {QStringLiteral("RxClock2"), QStringLiteral("Pontos idő")},
        {QStringLiteral("CD1"), QStringLiteral("Óra")},
        {QStringLiteral("CD2"), QStringLiteral("Perc")},
        {QStringLiteral("CD3"), QStringLiteral("Másodperc")},
        {QStringLiteral("eleres"), QStringLiteral("Figyelt fájl")},
        {QStringLiteral("PingTime"), QStringLiteral("Ellenőrzési időköz")},
        {QStringLiteral("SpeedButton1"), QStringLiteral("Vészhelyzet")},
        {QStringLiteral("IP_Edit"), QStringLiteral("Kiszolgáló címe")},
    };
    // Walks the components in build order; those that are not widgets fail the cast and get no
    // name.
    for (QObject* component : form.components()) {
        auto* control = qobject_cast<QWidget*>(component);
        if (control == nullptr || control == form.langCB)
            continue;
        if (control == form.Valasztas) {
            // The pages' holder reads as the page shown.
            TPageControl* pages = form.Valasztas;
            // The name is a function, evaluated again on each refresh, so it follows the page
            // shown; with no tab sheet current it is empty.
            names->add(pages, [pages] {
                const auto* page = qobject_cast<const TTabSheet*>(pages->currentWidget());
                return page != nullptr ? page->caption() : QString();
            });
            QObject::connect(pages, &QTabWidget::currentChanged, names, &AccessibleNames::refresh);
            continue;
        }
        names->add(control, builtInNames.value(control->objectName()));
    }
    // After each translation the names are read again, so captions and hints in the new language
    // reach screen readers.
    QObject::connect(form.sml, &TsmlLangRes::languageApplied, names, &AccessibleNames::refresh);
}

} // namespace

TShutdown::TShutdown(const QString& directory, MessagePresenter& presenter, const Clock& clock, QWidget* parent)
    : TForm(parent)
    , m_directory(directory)
    , m_presenter(presenter)
    , m_clock(clock)
    , m_guard(presenter)
    , m_formatSettings(FormatSettings::fromSystem()) {
    setObjectName(QStringLiteral("Shutdown"));
    setWindowTitle(QStringLiteral("Tarnveil Client"));
    setWindowIcon(QIcon(readPicture(QStringLiteral(":/pictures/application.xpm"))));
    // Set before any child is built, so every control inherits this font unless it sets its own.
    setFont(dialogFont());
    // A fixed dialog: never resized or maximised; the skin frame draws the title bar.
    setFixedSize(656, 378);

    // The order the first translation pass writes them: the frame with the pages and their controls, then
    // the non-visual components.
    suiForm1 = add(new TsuiForm(this), "suiForm1");
    suiForm1->setCaption(QStringLiteral("Tarnveil Client"));
    Valasztas = add(new TPageControl(suiForm1), "Valasztas");
    // The page control fills the skin frame's client area, inside the frame's title bar and
    // border.
    Valasztas->setGeometry(suiForm1->clientRect());
    buildTimePage();
    buildCountDownPage();
    buildFilePage();
    buildQuickPage();
    buildConnectionPage();
    // The connection page is the one shown at start, although it is the last page added.
    Valasztas->setActivePage(Kapcs);
    buildNonVisual();
    // Applies the current time format to the picker and both clocks, which exist only once the
    // time and countdown pages are built.
    applyFormatSettings();
    bindEvents();
    // Last, so that its first pass sees every other component with its built-in values.
    buildLanguageComponent();
    nameControls(*this);

    // Last: it reads the settings folder, fills langCB with the language names and installs the
    // filter that arms OnStart on the window's first paint.
    FormCreate();
}

TShutdown::~TShutdown() {
    // The filter is still installed when no paint of this window was seen, so it is removed here
    // too.
    qApp->removeEventFilter(this);
    // The settings files go before the controls do: no handler may run while the window is torn down.
    QObject::disconnect(langCB, nullptr, this, nullptr);
}

// Names the component and appends it to components(); the pointer comes back with the component's
// own type, so callers keep its full interface.
template <class Component> Component* TShutdown::add(Component* component, const char* name) {
    component->setObjectName(QString::fromLatin1(name));
    addComponent(component);
    return component;
}

// Each page is parented to the page control and added after the earlier ones, so the order of the
// build calls is the order of the tabs.
TTabSheet* TShutdown::addPage(const char* name, const QString& caption) {
    auto* page = add(new TTabSheet(Valasztas), name);
    page->setCaption(caption);
    Valasztas->addPage(page);
    return page;
}

TRxClock* TShutdown::addClock(QWidget* page, const char* name) {
    auto* clock = add(new TRxClock(page), name);
    // The clock asks the window's m_clock, captured by reference, for the time of day, so both
    // clocks and the calendar share one time source.
    clock->setClock([&source = m_clock] { return source.now().time(); });
    // Both clocks take the same strip at the bottom of their page.
    clock->setGeometry(0, 288, 648, 33);
    clock->setAlignBottom(true);
    return clock;
}

TBitBtn* TShutdown::addButton(QWidget* page, const char* name, const QString& caption, const QRect& geometry) {
    auto* button = add(new TBitBtn(page), name);
    button->setText(caption);
    button->setGeometry(geometry);
    return button;
}

void TShutdown::buildTimePage() {
    Time = addPage("Time", QStringLiteral("Időpont"));
    Calendar = add(new TMonthCalendar(Time), "Calendar");
    Calendar->setToday([&clock = m_clock] { return clock.now().date(); });
    Calendar->setGeometry(8, 8, 201, 153);
    // A built-in value only: the start-up restore in NapCheck replaces it with the saved schedule
    // once the timer fires.
    Calendar->setSelectedDate(QDate(1990, 3, 14));
    Idopont = add(new TDateTimePicker(Time), "Idopont");
    Idopont->setGeometry(8, 168, 204, 21);
    Idopont->setDateTime(QDateTime(QDate(2004, 2, 7), QTime(0, 0)));
    Set1 = addButton(Time, "Set1", QStringLiteral("Beállítás"), {232, 136, 69, 24});
    Canc1 = addButton(Time, "Canc1", QStringLiteral("Mégsem"), {232, 160, 69, 24});
    // No caption: each save button shows only the floppy icon set at the end of buildQuickPage.
    Save1 = addButton(Time, "Save1", QString(), {304, 136, 24, 24});
    RxClock2 = addClock(Time, "RxClock2");
}

void TShutdown::buildCountDownPage() {
    CountDown = addPage("CountDown", QStringLiteral("Visszaszámlálás"));
    Set2 = addButton(CountDown, "Set2", QStringLiteral("Beállítás"), {152, 16, 69, 24});
    Canc2 = addButton(CountDown, "Canc2", QStringLiteral("Mégsem"), {152, 40, 69, 24});
    Save2 = addButton(CountDown, "Save2", QString(), {224, 16, 24, 24});
    // Builds the three countdown edits in one row, 40 pixels apart, each bounded by the range
    // SettingsFiles declares for that field.
    const auto spinEdit = [this](const char* name, int left, ValueRange range, int value) {
        auto* edit = add(new TLMDSpinEdit(CountDown), name);
        edit->setGeometry(left, 16, 41, 21);
        // The range is set before the value, so the starting value is checked against this range
        // rather than a previous one.
        edit->setRange(range.minimum, range.maximum);
        edit->setValue(value);
        return edit;
    };
    CD1 = spinEdit("CD1", 16, SettingsFiles::countdownHoursRange, 0);
    // A fresh countdown is 0 hours, 30 minutes, 0 seconds.
    CD2 = spinEdit("CD2", 56, SettingsFiles::countdownMinutesRange, 30);
    CD3 = spinEdit("CD3", 96, SettingsFiles::countdownSecondsRange, 0);
    RxClock1 = addClock(CountDown, "RxClock1");
}

void TShutdown::buildFilePage() {
    IPing = addPage("IPing", QStringLiteral("Fájl alapján"));
    infoPing = add(new TLabel(IPing), "infoPing");
    infoPing->move(16, 40);
    infoPing->setCaption(QStringLiteral("Ha ez a fájl eltűnik, akkor a számítógép kikapcsol."));
    infoCheck = add(new TLabel(IPing), "infoCheck");
    infoCheck->move(16, 72);
    infoCheck->setCaption(QStringLiteral("Ellenőrzés"));
    eleres = add(new TLMDFileOpenEdit(IPing), "eleres");
    eleres->setGeometry(16, 16, 183, 21);
    eleres->setText(QStringLiteral("C:\\autoexec.bat"));
    // Pairs of a description and its patterns, each separated by "|"; the text is translated as
    // the Filter property.
    eleres->setFilter(QStringLiteral("Minden fájl (*.*)|*.*|Fontosabb fájlok (*.bat; *.com; *.exe)|*.bat;*.com;*.exe"));
    PingTime = add(new TLMDSpinEdit(IPing), "PingTime");
    PingTime->setGeometry(16, 88, 124, 21);
    PingTime->setRange(SettingsFiles::checkIntervalRange.minimum, SettingsFiles::checkIntervalRange.maximum);
    PingTime->setValue(10);
    // Replaced by langCBChange with a space and the minutes word of the chosen language.
    PingTime->setSuffix(QStringLiteral(" percenként"));
    Set3 = addButton(IPing, "Set3", QStringLiteral("Beállítás"), {208, 72, 69, 24});
    Canc3 = addButton(IPing, "Canc3", QStringLiteral("Mégsem"), {208, 96, 69, 24});
    Save3 = addButton(IPing, "Save3", QString(), {280, 72, 24, 24});
}

void TShutdown::buildQuickPage() {
    Veszhelyzet = addPage("Veszhelyzet", QStringLiteral("Gyors elérés"));
    // Built in the order the Tab key visits them: down the left column, then up the right one.
    PowerOff = addButton(Veszhelyzet, "PowerOff", QStringLiteral("&Kikapcsolás"), actionButtonAt(0, 0));
    ShutDown = addButton(Veszhelyzet, "ShutDown", QStringLiteral("&Leállítás"), actionButtonAt(0, 1));
    ReBoot = addButton(Veszhelyzet, "ReBoot", QStringLiteral("&Újraindítás"), actionButtonAt(0, 2));
    LogOff = addButton(Veszhelyzet, "LogOff", QStringLiteral("K&ijelentkezés"), actionButtonAt(0, 3));
    // Row 4 of the left column is skipped here; Suspend takes it, built last.
    Hibernate = addButton(Veszhelyzet, "Hibernate", QStringLiteral("&Hibernálás"), actionButtonAt(0, 5));
    LockWS = addButton(Veszhelyzet, "LockWS", QStringLiteral("&Zárolás"), actionButtonAt(0, 6));
    SSOn = addButton(Veszhelyzet, "SSOn", QStringLiteral("Képernyő&védő"), actionButtonAt(0, 7));
    BitBtn1 = addButton(Veszhelyzet, "BitBtn1", QStringLiteral("&Riasztás"), actionButtonAt(0, 8));
    SDMenu = addButton(Veszhelyzet, "SDMenu", QStringLiteral("Kikapcsolás &menü"), actionButtonAt(rightColumnLeft, 7));
    // Disabled, so its handler is bound in bindEvents but the button cannot be pressed.
    SDMenu->setEnabled(false);
    BitBtn2 = addButton(Veszhelyzet, "BitBtn2", QStringLiteral("Ideiglenesen tárolt fájlok törlése"),
                        actionButtonAt(rightColumnLeft, 6));
    mon1 = addButton(Veszhelyzet, "mon1", QStringLiteral("Monitor be"), actionButtonAt(rightColumnLeft, 5));
    mon0 = addButton(Veszhelyzet, "mon0", QStringLiteral("Monitor ki"), actionButtonAt(rightColumnLeft, 4));
    clipb = addButton(Veszhelyzet, "clipb", QStringLiteral("Vágólap ürítése"), actionButtonAt(rightColumnLeft, 3));
    recbin = addButton(Veszhelyzet, "recbin", QStringLiteral("Lomtár ürítése"), actionButtonAt(rightColumnLeft, 2));
    // Named "close" in objectName, the name language files use, while the member is close_.
    close_ = addButton(Veszhelyzet, "close", QStringLiteral("Tálca visszahúzása"), actionButtonAt(rightColumnLeft, 1));
    eject = addButton(Veszhelyzet, "eject", QStringLiteral("Lemez kiadása"), actionButtonAt(rightColumnLeft, 0));
    SpeedButton1 = add(new TSpeedButton(Veszhelyzet), "SpeedButton1");
    // The emergency button sits at the bottom left, at the same height as the clocks on the other
    // pages.
    SpeedButton1->setGeometry(0, 288, 23, 22);
    Save4 = addButton(Veszhelyzet, "Save4", QString(), {153, 288, 24, 24});
    // Standby has no command: it is shown, and the Tab key reaches it last.
    Suspend = addButton(Veszhelyzet, "Suspend", QStringLiteral("Készenlét"), actionButtonAt(0, 4));

    // One icon, read once and shared by the four save buttons.
    const QIcon floppy = picture("floppy");
    for (TBitBtn* save : {Save1, Save2, Save3, Save4})
        save->setIcon(floppy);
    SpeedButton1->setIcon(picture("ambulance"));
}

void TShutdown::buildConnectionPage() {
    Kapcs = addPage("Kapcs", QStringLiteral("Kapcsolat"));
    IP_Edit = add(new TEdit(Kapcs), "IP_Edit");
    IP_Edit->setGeometry(8, 8, 137, 21);
    IP_Edit->setText(QStringLiteral("127.0.0.1"));
    langCB = add(new TComboBox(Kapcs), "langCB");
    langCB->setGeometry(8, 40, 137, 21);
    langCB->setItemHeight(13);
    // Matches the built-in language file "Magyar.sml" that buildLanguageComponent sets; FormCreate
    // later fills the items from the language list.
    langCB->setText(QStringLiteral("Magyar"));
    // Disconnect is built before Connect although it sits below it; build order fixes its place in
    // components() and the first translation pass.
    Disconnect = addButton(Kapcs, "Disconnect", QStringLiteral("Leválasztás"), {160, 40, 137, 25});
    Connect = addButton(Kapcs, "Connect", QStringLiteral("Csatlakozás"), {160, 8, 137, 25});
    Disconnect->setIcon(picture("plug-pulled"));
    Connect->setIcon(picture("plug-joined"));
}

void TShutdown::buildNonVisual() {
    // The socket reports its own failures through the same guard as the handlers, and converts its
    // text with the system's ANSI code page.
    Client = add(new TClientSocket(m_guard, AnsiCodec::system(), this), "Client");
    Client->setPort(Protocol::defaultPort);
    OnStart = add(new TTimer(this), "OnStart");
    // A 1-millisecond interval: once the first paint arms the timer it fires at the first idle
    // pass, and OnStartTimer turns it off on its first run.
    OnStart->setInterval(1);
    OnStart->setEnabled(true);
}

void TShutdown::buildLanguageComponent() {
    sml = new TsmlFormLangRes(this, m_directory);
    sml->setObjectName(QStringLiteral("sml"));
    sml->setLangFileName(QStringLiteral("Magyar.sml"));
    sml->setIgnoreEmptyString(true);
    sml->setAutoCreateMode(true);
    sml->setAddBracket(false);
    sml->setVersion(QStringLiteral("1.6"));
    // The string properties translated on each control; Filter covers the file edit's filter text.
    sml->setStringProperties({QStringLiteral("Caption"), QStringLiteral("Hint"), QStringLiteral("Filter")});
    sml->setStringsProperties({QStringLiteral("Tabs"), QStringLiteral("Items")});
    // langCB is left out, so a translation does not rewrite the language names it lists.
    sml->setIgnoreControls({QStringLiteral("ann_CB"), QStringLiteral("langCB"), QStringLiteral("atom_servers")});
    sml->setIgnoreFormCaption(true);
    sml->setIncludeListViewItems(true);
    sml->setIncludeListViewHead(true);
    sml->setIncludeTreeViewItems(true);
    // The window is translated from "Magyar.sml" here, while it is built; a failure ends the program.
    sml->setActive(true);
}

void TShutdown::onClick(TBitBtn* button, void (TShutdown::*handler)()) {
    // With this as the context object, the connection is dropped when the window is destroyed; the
    // guard shows what the handler throws.
    connect(button, &QAbstractButton::clicked, this, m_guard.wrap([this, handler] { (this->*handler)(); }));
}

void TShutdown::bindEvents() {
    connect(OnStart, &TTimer::OnTimer, this, m_guard.wrap([this] { OnStartTimer(); }));
    onClick(Connect, &TShutdown::ConnectClick);
    onClick(Disconnect, &TShutdown::DisconnectClick);
    connect(Client, &TClientSocket::OnRead, this, m_guard.wrap([this] { ClientRead(); }));
    // OnError hands over an int by reference, so the guard runs the handler directly with
    // errorCode captured by reference, letting ClientError change it.
    connect(Client, &TClientSocket::OnError, this,
            [this](TClientSocket::TErrorEvent, int& errorCode) { m_guard.run([&] { ClientError(errorCode); }); });
    connect(Client, &TClientSocket::OnDisconnect, this, m_guard.wrap([this] { ClientDisconnect(); }));

    onClick(PowerOff, &TShutdown::PowerOffClick);
    onClick(ShutDown, &TShutdown::ShutDownClick);
    onClick(ReBoot, &TShutdown::ReBootClick);
    onClick(LogOff, &TShutdown::LogOffClick);
    onClick(Hibernate, &TShutdown::HibernateClick);
    onClick(LockWS, &TShutdown::LockWSClick);
    onClick(SSOn, &TShutdown::SSOnClick);
    onClick(BitBtn1, &TShutdown::BitBtn1Click);
    onClick(eject, &TShutdown::ejectClick);
    onClick(close_, &TShutdown::closeClick);
    onClick(recbin, &TShutdown::recbinClick);
    onClick(clipb, &TShutdown::clipbClick);
    onClick(mon0, &TShutdown::mon0Click);
    onClick(mon1, &TShutdown::mon1Click);
    onClick(BitBtn2, &TShutdown::BitBtn2Click);
    onClick(SDMenu, &TShutdown::SDMenuClick);
    // SpeedButton1 is a TSpeedButton, not a TBitBtn, so onClick cannot take it and the guard wraps
    // the handler here.
    connect(SpeedButton1, &QAbstractButton::clicked, this, m_guard.wrap([this] { SpeedButton1Click(); }));

    onClick(Save1, &TShutdown::Save1Click);
    onClick(Save2, &TShutdown::Save2Click);
    onClick(Save3, &TShutdown::Save3Click);
    onClick(Save4, &TShutdown::Save4Click);
    connect(langCB, &TComboBox::OnChange, this, m_guard.wrap([this] { langCBChange(); }));

    onClick(Set1, &TShutdown::Set1Click);
    onClick(Set2, &TShutdown::Set2Click);
    onClick(Set3, &TShutdown::Set3Click);
    // All three cancel buttons send the same cancel token, through Canc1Click.
    for (TBitBtn* cancel : {Canc1, Canc2, Canc3})
        onClick(cancel, &TShutdown::Canc1Click);
}
