/*
 * Checks the main window's fixed geometry, built-in values, keyboard order, accessible names and
 * caption fit, mostly on windows started over a copy of the shipped translations. ShippedDirectory
 * copies the shipped files and writes the chosen language to Languages.ini. ShippedWindow then
 * starts the window on that copy and folds the copy's success into started, so each test needs a
 * single check. wrongNames compares what the accessibility layer reads for each component against
 * captions or the per-language names from namesWithoutCaption, and returns every mismatch as text,
 * so one failure lists them all. Tests tied to the system language rerun in a child process with
 * LC_ALL set.
 */
#include "shell/Main.h"
#include "widgets/Controls.h"
#include "widgets/TComboBox.h"
#include "widgets/TLMDFileOpenEdit.h"
#include "widgets/TLMDSpinEdit.h"
#include "widgets/TMonthCalendar.h"
#include "widgets/TRxClock.h"
#include "widgets/TsuiForm.h"

#include "platform/Errors.h"
#include "settings/IniFile.h"

#include "shell/Startup.h"

#include "support/ChildProcess.h"
#include "support/StartedWindow.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCharFormat>
#include <QTimer>

namespace {

// A directory holding the shipped translations, with the given language chosen.
struct ShippedDirectory {
    QTemporaryDir directory;
    // Starts true and turns false once any copy or the language write fails; a later success
    // cannot set it back.
    bool copied = true;
    explicit ShippedDirectory(const QString& language) {
        const QDir shipped(QStringLiteral(TARNVEIL_LANGUAGES_DIR));
        for (const QString& name : shipped.entryList(QDir::Files))
            copied = QFile::copy(shipped.filePath(name), directory.filePath(name)) && copied;
        // The shipped list is UTF-16LE: the language is chosen as the program saves it.
        try {
            IniFile(directory.filePath("Languages.ini")).writeString("Settings", "Language", language);
        } catch (const EIniFileException&) {
            copied = false;
        }
    }
};

// The window after start-up in one of the shipped languages (Hungarian unless told otherwise).
struct ShippedWindow : ShippedDirectory, StartedWindow {
    // Base classes initialise in declaration order, ShippedDirectory first, so the files exist
    // before StartedWindow starts on directory.path().
    explicit ShippedWindow(const QString& language = QStringLiteral("Magyar"))
        : ShippedDirectory(language)
        , StartedWindow(directory.path()) {
        // Becomes false if the copy failed, even when the window itself came up.
        started = started && copied;
    }
};

// The component a focused widget belongs to (a spin edit's editor, the calendar's table, ...).
QString componentOf(QWidget* widget, const TShutdown& form) {
    // Walks up through the parents until it meets a form component; an empty result means the
    // focus sits on no component.
    for (; widget; widget = widget->parentWidget())
        if (form.components().contains(widget))
            return widget->objectName();
    return {};
}

// What a screen reader reads for a widget.
QString accessibleName(QWidget* widget) {
    // The interface can be null, and the placeholder text then appears in any mismatch report.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

// The names of the controls without a caption, in each language: the shipped files' hints, or the built-in names;
// the pages' holder reads as the page shown, the connection page after start-up.
QMap<QString, QString> namesWithoutCaption(const QString& language) {
    // Parallel to each names list below: the name at an index belongs to the control at the same
    // index, so every list needs the same sixteen entries in this order.
    const QStringList controls = {"Calendar", "Idopont",  "Save1",        "Save2",    "Save3", "Save4",
                                  "RxClock1", "RxClock2", "CD1",          "CD2",      "CD3",   "eleres",
                                  "PingTime", "IP_Edit",  "SpeedButton1", "Valasztas"};
    QStringList names;
    if (language == QLatin1String("English"))
        names = {"Date",           "Time of day",    "Save settings", "Save settings", "Save settings", "Save settings",
                 "Current time",   "Current time",   "Hours",         "Minutes",       "Seconds",       "Watched file",
                 "Check interval", "Server address", "Emergency",     "Connection"};
    else if (language == QLatin1String("Deutsch"))
        names = {"Datum",
                 "Uhrzeit",
                 "Einstellungen speichern",
                 "Einstellungen speichern",
                 "Einstellungen speichern",
                 "Einstellungen speichern",
                 "Aktuelle Uhrzeit",
                 "Aktuelle Uhrzeit",
                 "Stunden",
                 "Minuten",
                 "Sekunden",
                 "Überwachte Datei",
                 "Prüfintervall",
                 "Serveradresse",
                 "Notfall",
                 "Verbindung"};
    else
        names = {"Dátum",
                 "Idő",
                 "Beállítások mentése",
                 "Beállítások mentése",
                 "Beállítások mentése",
                 "Beállítások mentése",
                 "Pontos idő",
                 "Pontos idő",
                 "Óra",
                 "Perc",
                 "Másodperc",
                 "Figyelt fájl",
                 "Ellenőrzési időköz",
                 "Kiszolgáló címe",
                 "Vészhelyzet",
                 "Kapcsolat"};
    QMap<QString, QString> byControl;
    for (qsizetype index = 0; index < controls.size(); ++index)
        byControl.insert(controls.at(index), names.at(index));
    return byControl;
}

// Every control of the window, named as a screen reader reads it, and what is wrong with those names.
QStringList wrongNames(TShutdown& form, const QString& language) {
    const QMap<QString, QString> withoutCaption = namesWithoutCaption(language);
    QStringList wrong;
    // A widget is reported when its read name differs, and also when the expected name is empty,
    // so a missing caption is reported too.
    const auto expect = [&wrong](QWidget* widget, const QString& name) {
        const QString read = accessibleName(widget);
        if (read != name || name.isEmpty())
            wrong << widget->objectName() + QStringLiteral(" reads \"") + read + QStringLiteral("\", not \"") + name +
                         u'"';
    };
    int named = 0;
    for (QObject* component : form.components()) {
        auto* control = qobject_cast<QWidget*>(component);
        if (control == nullptr)
            continue;
        // Counts every widget component. Fewer than 45 is reported as a failure of its own, so a
        // list that lost controls cannot pass by checking less.
        ++named;
        const QString caption = control->property("Caption").toString();
        if (control == form.langCB)
            expect(control, form.langCB->currentText()); // Qt reads an editable box's text
        else if (withoutCaption.contains(control->objectName()))
            expect(control, withoutCaption.value(control->objectName()));
        else if (qobject_cast<QLabel*>(control) != nullptr)
            expect(control, caption);
        else
            expect(control, QString(caption).remove(u'&'));
    }
    if (named < 45)
        wrong << QStringLiteral("only %1 controls").arg(named);
    // Where the focus goes inside a control, the same name.
    expect(form.eleres->lineEdit(), withoutCaption.value(QStringLiteral("eleres")));
    // Follows the calendar's chain of focus proxies down to the widget that takes focus, checking
    // each proxy on the way.
    for (QWidget* inner = form.Calendar->calendar().focusProxy(); inner != nullptr; inner = inner->focusProxy())
        expect(inner, withoutCaption.value(QStringLiteral("Calendar")));
    return wrong;
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyControlStandsWhereTheLayoutPutsIt_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("enabled");
        const auto row = [](const char* name, const char* page, const char* className, QRect geometry,
                            bool enabled = true) {
            QTest::newRow(name) << name << page << className << geometry << enabled;
        };
        // Geometry is relative to the page holding the control; enabled defaults to true.
        row("Calendar", "Time", "TMonthCalendar", {8, 8, 201, 153});
        row("Idopont", "Time", "TDateTimePicker", {8, 168, 204, 21});
        row("Set1", "Time", "TBitBtn", {232, 136, 69, 24});
        row("Canc1", "Time", "TBitBtn", {232, 160, 69, 24});
        row("Save1", "Time", "TBitBtn", {304, 136, 24, 24});
        row("CD1", "CountDown", "TLMDSpinEdit", {16, 16, 41, 21});
        row("CD2", "CountDown", "TLMDSpinEdit", {56, 16, 41, 21});
        row("CD3", "CountDown", "TLMDSpinEdit", {96, 16, 41, 21});
        row("Set2", "CountDown", "TBitBtn", {152, 16, 69, 24});
        row("Canc2", "CountDown", "TBitBtn", {152, 40, 69, 24});
        row("Save2", "CountDown", "TBitBtn", {224, 16, 24, 24});
        row("eleres", "IPing", "TLMDFileOpenEdit", {16, 16, 183, 21});
        row("PingTime", "IPing", "TLMDSpinEdit", {16, 88, 124, 21});
        row("Set3", "IPing", "TBitBtn", {208, 72, 69, 24});
        row("Canc3", "IPing", "TBitBtn", {208, 96, 69, 24});
        row("Save3", "IPing", "TBitBtn", {280, 72, 24, 24});
        const char* left[] = {"PowerOff",  "ShutDown", "ReBoot", "LogOff", "Suspend",
                              "Hibernate", "LockWS",   "SSOn",   "BitBtn1"};
        // The left column at x 0, one button every 32 pixels: PowerOff at y 0 down to BitBtn1 at y
        // 256.
        for (int index = 0; index < 9; ++index)
            row(left[index], "Veszhelyzet", "TBitBtn", {0, index * 32, 177, 25});
        const char* right[] = {"eject", "close", "recbin", "clipb", "mon0", "mon1", "BitBtn2", "SDMenu"};
        // The right column at x 320; only index 7, SDMenu at y 224, is expected to be disabled.
        for (int index = 0; index < 8; ++index)
            row(right[index], "Veszhelyzet", "TBitBtn", {320, index * 32, 177, 25}, index != 7);
        row("SpeedButton1", "Veszhelyzet", "TSpeedButton", {0, 288, 23, 22});
        row("Save4", "Veszhelyzet", "TBitBtn", {153, 288, 24, 24});
        row("IP_Edit", "Kapcs", "TEdit", {8, 8, 137, 21});
        row("langCB", "Kapcs", "TComboBox", {8, 40, 137, 21});
        row("Connect", "Kapcs", "TBitBtn", {160, 8, 137, 25});
        row("Disconnect", "Kapcs", "TBitBtn", {160, 40, 137, 25});
    }
    void everyControlStandsWhereTheLayoutPutsIt() {
        QFETCH(QString, name);
        QFETCH(QString, page);
        QFETCH(QString, className);
        QFETCH(QRect, geometry);
        QFETCH(bool, enabled);
        RecordingPresenter presenter;
        QTemporaryDir directory;
        // Constructed but never started, so these are the built-in geometries before any language
        // file applies.
        TShutdown form(directory.path() + u'/', presenter);
        auto* control = form.findChild<QWidget*>(name);
        QVERIFY(control);
        // The parent's object name is the page holding the control.
        QCOMPARE(control->parentWidget()->objectName(), page);
        QCOMPARE(control->metaObject()->className(), className);
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(control->isEnabled(), enabled);
    }

    void theBuiltInValuesAndRanges() {
        RecordingPresenter presenter;
        QTemporaryDir directory;
        TShutdown form(directory.path() + u'/', presenter);
        QCOMPARE(form.size(), QSize(656, 378));
        // Equal minimum and maximum sizes fix the window at 656×378.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(form.suiForm1->geometry(), QRect(0, 0, 656, 378));
        // The tab widget sits below a 29-pixel strip and fills the rest of the height: 29 + 349 =
        // 378.
        QCOMPARE(form.Valasztas->geometry(), QRect(0, 29, 656, 349));
        QCOMPARE(form.Valasztas->currentWidget(), form.Kapcs);
        QStringList pages;
        for (int index = 0; index < form.Valasztas->count(); ++index)
            pages << form.Valasztas->widget(index)->objectName() + u'=' + form.Valasztas->tabText(index);
        QCOMPARE(pages, (QStringList{"Time=Időpont", "CountDown=Visszaszámlálás", "IPing=Fájl alapján",
                                     "Veszhelyzet=Gyors elérés", "Kapcs=Kapcsolat"}));
        QCOMPARE(form.Calendar->selectedDate(), QDate(1990, 3, 14));
        QCOMPARE(form.Calendar->calendar().verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
        QCOMPARE(form.Idopont->dateTime(), QDateTime(QDate(2004, 2, 7), QTime(0, 0)));
        // Each tuple holds an edit, its minimum, maximum, starting value and suffix.
        const QList<std::tuple<TLMDSpinEdit*, int, int, int, QString>> spinEdits = {
            {form.CD1, 0, 23, 0, ""},
            {form.CD2, 0, 59, 30, ""},
            {form.CD3, 0, 59, 0, ""},
            {form.PingTime, 1, 60, 10, " percenként"}};
        for (const auto& [edit, minimum, maximum, value, suffix] : spinEdits) {
            QCOMPARE(edit->minimum(), minimum);
            QCOMPARE(edit->maximum(), maximum);
            QCOMPARE(edit->value(), value);
            QCOMPARE(edit->suffix(), suffix);
        }
        QCOMPARE(form.eleres->text(), "C:\\autoexec.bat");
        QCOMPARE(form.eleres->filter(),
                 "Minden fájl (*.*)|*.*|Fontosabb fájlok (*.bat; *.com; *.exe)|*.bat;*.com;*.exe");
        // The pipe-separated caption and pattern pairs become Qt's ";;"-separated filters. Each
        // pattern goes in parentheses after its caption, with ";" turned into spaces and "*.*"
        // into "*".
        QCOMPARE(TLMDFileOpenEdit::qtFilter(form.eleres->filter()),
                 "Minden fájl (*.*) (*);;Fontosabb fájlok (*.bat; *.com; *.exe) (*.bat *.com *.exe)");
        QCOMPARE(form.eleres->browseButton()->width(), 18);
        QCOMPARE(form.IP_Edit->text(), "127.0.0.1");
        QCOMPARE(form.langCB->currentText(), "Magyar");
        QCOMPARE(form.infoPing->text(), "Ha ez a fájl eltűnik, akkor a számítógép kikapcsol.");
        QCOMPARE(form.infoPing->pos(), QPoint(16, 40));
        QCOMPARE(form.infoCheck->pos(), QPoint(16, 72));
        // Each picture button must carry an icon; a failure names the button.
        for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
                 form.Save1, form.Save2, form.Save3, form.Save4, form.SpeedButton1, form.Connect, form.Disconnect})
            QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
        QVERIFY(!form.windowIcon().isNull());
    }

    void eachPageHasItsClientArea() {
        ShippedWindow window;
        QVERIFY(window.started);
        for (TTabSheet* page : {window->Time, window->CountDown, window->IPing, window->Veszhelyzet, window->Kapcs}) {
            window->Valasztas->setCurrentWidget(page);
            // Each page is 648×321 inside the 656×349 tab widget, at offset 4,24: 4 + 648 + 4 =
            // 656 and 24 + 321 + 4 = 349.
            QCOMPARE(page->size(), QSize(648, 321));
            QCOMPARE(page->mapTo(window->Valasztas, QPoint(0, 0)), QPoint(4, 24));
        }
        // The clock strips along the bottom of theirs.
        for (TRxClock* clock : {window->RxClock1, window->RxClock2})
            QCOMPARE(clock->geometry(), QRect(0, 288, 648, 33));
    }

    void theLanguageListShowsEightRowsOfThirteenPixels() {
        ShippedWindow window;
        QVERIFY(window.started);
        QCOMPARE(window->langCB->itemHeight(), 13);
        QCOMPARE(window->langCB->maxVisibleItems(), 8);
        QVERIFY(window->langCB->count() >= 3);
        window->Valasztas->setCurrentWidget(window->Kapcs);
        window->langCB->showPopup();
        QAbstractItemView* list = window->langCB->view();
        // The popup appears through the event loop, so the check retries until the list is
        // visible.
        QTRY_VERIFY(list->isVisible());
        for (int row = 0; row < window->langCB->count(); ++row)
            QCOMPARE(list->visualRect(list->model()->index(row, 0)).height(), 13);
        window->langCB->hidePopup();
        // Whatever the font: the rows keep their height.
        QFont large = window->langCB->font();
        // A 20-pixel font would need rows taller than 13 pixels unless their height is held fixed.
        large.setPixelSize(20);
        window->langCB->setFont(large);
        window->langCB->showPopup();
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->visualRect(list->model()->index(0, 0)).height(), 13);
        window->langCB->hidePopup();
    }

    void noCaptionIsCutOff_data() {
        QTest::addColumn<QString>("language");
        for (const char* language : {"Magyar", "English", "Deutsch"})
            QTest::newRow(language) << language;
    }
    void noCaptionIsCutOff() {
        QFETCH(QString, language);
        ShippedWindow window(language);
        QVERIFY(window.started);
        const int pageWidth = window->Kapcs->width(); // every page has the shown page's size
        for (QObject* component : window->components()) {
            auto* button = qobject_cast<QAbstractButton*>(component);
            auto* label = qobject_cast<QLabel*>(component);
            if (button && !button->text().isEmpty()) {
                // Needed width is the text's advance without & markers, plus the icon width and 4
                // pixels when there is an icon, plus 8 pixels. A 60-pixel text with a 16-pixel
                // icon needs 60 + 16 + 4 + 8 = 88.
                const int needed = button->fontMetrics().horizontalAdvance(QString(button->text()).remove(u'&')) +
                                   (button->icon().isNull() ? 0 : button->iconSize().width() + 4) + 8;
                QVERIFY2(needed <= button->width(), qPrintable(button->objectName()));
            }
            if (label) {
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                         qPrintable(label->objectName()));
                // Labels on pages not shown are checked against the shown page's width as well.
                QVERIFY2(label->geometry().right() < pageWidth, qPrintable(label->objectName()));
            }
        }
        const QTabBar* tabs = window->Valasztas->tabBar();
        // The last tab's right edge lies inside the tab widget, so the whole row of tabs fits its
        // width.
        QVERIFY(tabs->tabRect(tabs->count() - 1).right() < window->Valasztas->width());
    }

    void tabVisitsEachPageInItsLayoutOrder_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("chain");
        const auto row = [](const char* page, const QStringList& order) { QTest::newRow(page) << page << order; };
        row("Time", {"Calendar", "Idopont", "Set1", "Canc1", "Save1"});
        // On this page the buttons come first and the three spin edits after them.
        row("CountDown", {"Set2", "Canc2", "Save2", "CD1", "CD2", "CD3"});
        row("IPing", {"eleres", "PingTime", "Set3", "Canc3", "Save3"});
        // Down the left column, up the right one, then the save button and the standby button.
        const QStringList quickPage = {"PowerOff", "ShutDown", "ReBoot",  "LogOff", "Hibernate", "LockWS",
                                       "SSOn",     "BitBtn1",  "BitBtn2", "mon1",   "mon0",      "clipb",
                                       "recbin",   "close",    "eject",   "Save4",  "Suspend"};
        row("Veszhelyzet", quickPage);
        row("Kapcs", {"IP_Edit", "langCB", "Disconnect", "Connect"});
    }
    void tabVisitsEachPageInItsLayoutOrder() {
        QFETCH(QString, page);
        QFETCH(QStringList, chain);
        ShippedWindow window;
        QVERIFY(window.started);
        auto* sheet = window->findChild<QWidget*>(page);
        window->Valasztas->setCurrentWidget(sheet);
        // The window is activated so that focus changes take effect.
        window->activateWindow();
        auto* first = window->findChild<QWidget*>(chain.constFirst());
        first->setFocus(Qt::TabFocusReason);
        // Retries until the focus has settled on the first control of the chain.
        QTRY_COMPARE(componentOf(QApplication::focusWidget(), *window.form), chain.constFirst());
        QStringList visited{chain.constFirst()};
        // Allows at most three rounds of the chain, so a chain that never returns to its first
        // control still ends; returning to the first control ends the walk early.
        for (int presses = 0; presses < 3 * chain.size(); ++presses) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const QString name = componentOf(QApplication::focusWidget(), *window.form);
            if (name == chain.constFirst())
                break;
            // Every press counts: a control that keeps the focus for a press shows up twice.
            if (!name.isEmpty() && sheet->isAncestorOf(QApplication::focusWidget()))
                visited.append(name);
        }
        QCOMPARE(visited, chain);
    }

    void thePickersSectionsAreWalkedWithTheArrowKeys() {
        ShippedWindow window;
        QVERIFY(window.started);
        QVERIFY(clickInto(window->Calendar));
        // Tab from the calendar lands in the time picker on its hour section.
        pressKey(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->Idopont);
        QCOMPARE(window->Idopont->currentSection(), QDateTimeEdit::HourSection);
        const QTime before = window->Idopont->time();
        // Right moves to the minutes, and Up adds one minute: before plus 60 seconds.
        pressKey(Qt::Key_Right);
        pressKey(Qt::Key_Up);
        QCOMPARE(window->Idopont->time(), before.addSecs(60));
        pressKey(Qt::Key_Right);
        pressKey(Qt::Key_Right); // past the last section it stays there
        pressKey(Qt::Key_Up);
        // Up on the seconds, the last section, adds one more second: 61 seconds in all.
        QCOMPARE(window->Idopont->time(), before.addSecs(61));
        pressKey(Qt::Key_Left);
        QCOMPARE(window->Idopont->currentSection(), QDateTimeEdit::MinuteSection);
    }

    void theAddressHasNoLengthLimit() {
        ShippedWindow window;
        QVERIFY(window.started);
        // 40,000 characters go through the clipboard and must all arrive in the edit.
        const QString longName = QString(40000, u'a') + QStringLiteral(".example");
        QGuiApplication::clipboard()->setText(longName);
        QVERIFY(clickInto(window->IP_Edit));
        pressKey(Qt::Key_A, Qt::ControlModifier);
        pressKey(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(window->IP_Edit->text(), longName);
    }

    void todaysMarkMovesOnAtMidnight() {
        ShippedWindow window;
        QVERIFY(window.started);
        QDate today(2026, 12, 31);
        // Today's date now comes from this lambda, which reads the local variable, so the test
        // moves the date by changing it.
        window->Calendar->setToday([&today] { return today; });
        QCOMPARE(window->Calendar->calendar().dateTextFormat(today).fontWeight(), QFont::Bold);
        today = today.addDays(1);
        // Re-reads today and moves the bold mark from 31 December to 1 January, across the year
        // boundary.
        window->Calendar->markToday();
        QCOMPARE(window->Calendar->calendar().dateTextFormat(QDate(2027, 1, 1)).fontWeight(), QFont::Bold);
        // The old date's format has no font weight at all, not just a normal one.
        QVERIFY(!window->Calendar->calendar().dateTextFormat(QDate(2026, 12, 31)).hasProperty(QTextFormat::FontWeight));
    }

    // The browse dialog shows each filter's caption as the design gives it, and Qt's own texts in the system's
    // language.
    void theFileDialogShowsItsCaptionsInTheSystemLanguage() {
        if (!isTestChild()) {
            const ChildOutcome child = runTestChild(QTest::currentTestFunction(), {{"LC_ALL", "hu_HU.UTF-8"}});
            QVERIFY2(child.passed, qPrintable(child.output));
            return;
        }
        // Loads Qt's own translations, which must follow the child's Hungarian locale.
        installQtTranslations(*qApp);
        ShippedWindow window;
        QVERIFY(window.started);
        QStringList filters;
        QString lookIn;
        // The click below opens a modal dialog and does not return until it closes. The timer,
        // polling every 20 ms, reads the dialog from inside that modal loop and rejects it.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            // Looked up by object name; when either child is absent, filters or lookIn stay empty
            // and the checks below fail.
            if (const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                for (int index = 0; index < types->count(); ++index)
                    filters << types->itemText(index);
            }
            if (const auto* label = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel")))
                lookIn = label->text();
            dialog->reject();
        });
        poll.start(20);
        window->Valasztas->setCurrentWidget(window->IPing);
        QTest::mouseClick(window->eleres->browseButton(), Qt::LeftButton);
        // The captions appear as the design gives them, without the patterns added in Qt's form.
        QCOMPARE(filters, (QStringList{"Minden fájl (*.*)", "Fontosabb fájlok (*.bat; *.com; *.exe)"}));
        QVERIFY(!lookIn.isEmpty());
        // "Look in:" would be Qt's untranslated text.
        QVERIFY2(lookIn != QStringLiteral("Look in:"), qPrintable(lookIn));
    }

    // The title bar's menu stands for the windowing system's: the desktop's language, whatever the window's.
    void theTitleBarMenuSpeaksTheDesktopLanguage() {
        if (!isTestChild()) {
            const ChildOutcome child = runTestChild(QTest::currentTestFunction(), {{"LC_ALL", "de_DE.UTF-8"}});
            QVERIFY2(child.passed, qPrintable(child.output));
            return;
        }
        installQtTranslations(*qApp);
        // An English window under a German locale, so the menu's language cannot come from the
        // window's.
        ShippedWindow window(QStringLiteral("English"));
        QVERIFY(window.started);
        QStringList menu;
        for (const QAction* action : window->suiForm1->systemMenu()->actions()) {
            if (!action->isSeparator())
                menu << action->text();
        }
        // Only two entries, German with their access keys, while the window's own Set1 still reads
        // in English.
        QCOMPARE(menu, (QStringList{"M&inimieren", "Schl&ießen"}));
        QCOMPARE(window->Set1->text(), "Set");
    }

    // Screen readers read every control's caption, else its hint, else a name of the window's own, in the
    // language shown; the shipped languages' hints show as tooltips on the picture buttons.
    void everyControlHasANameInTheLanguageShown_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("saveTooltip");
        QTest::newRow("Magyar") << "Magyar"
                                << ""; // the design gives no hints
        QTest::newRow("English") << "English"
                                 << "Save settings";
        QTest::newRow("Deutsch") << "Deutsch"
                                 << "Einstellungen speichern";
    }
    void everyControlHasANameInTheLanguageShown() {
        QFETCH(QString, language);
        QFETCH(QString, saveTooltip);
        ShippedWindow window(language);
        QVERIFY(window.started);
        // The window opened in the language the row asks for.
        QCOMPARE(window->langCB->currentText(), language);
        const QStringList wrong = wrongNames(*window.form, language);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        for (QWidget* button :
             std::initializer_list<QWidget*>{window->Save1, window->Save2, window->Save3, window->Save4})
            QCOMPARE(button->toolTip(), saveTooltip);
        // SpeedButton1 has a tooltip exactly when the save buttons do.
        QCOMPARE(window->SpeedButton1->toolTip().isEmpty(), saveTooltip.isEmpty());
    }

    void theNamesFollowTheLanguageChosen() {
        ShippedWindow window;
        QVERIFY(window.started);
        QStringList wrong = wrongNames(*window.form, QStringLiteral("Magyar"));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        for (const QString& language : {QStringLiteral("English"), QStringLiteral("Deutsch")}) {
            QVERIFY(clickInto(window->langCB));
            pressKey(Qt::Key_A, Qt::ControlModifier);
            // The first letter is enough: E completes to English, and D to Deutsch.
            typeKeys(language.left(1));
            QCOMPARE(window->langCB->currentText(), language);
            wrong = wrongNames(*window.form, language);
            QVERIFY2(wrong.isEmpty(), qPrintable(language + u'\n' + wrong.join(u'\n')));
        }
        // The pages' holder reads as the page shown.
        window->Valasztas->setCurrentWidget(window->IPing);
        // By now Deutsch is in force, so the tab widget reads the German name of the IPing page.
        QCOMPARE(accessibleName(window->Valasztas), "Dateiwächter");
    }

    void accessKeysPressButtonsOnThePageShown() {
        ShippedWindow window;
        QVERIFY(window.started);
        window->activateWindow();
        // Key events reach the form only once it is the active window.
        QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
        QSignalSpy powerOff(window->PowerOff, &QAbstractButton::clicked);
        QSignalSpy menu(window->SDMenu, &QAbstractButton::clicked);
        QTest::keyClick(window.form.get(), Qt::Key_K, Qt::AltModifier); // "&Kikapcsolás", on a page not shown
        QCOMPARE(powerOff.size(), 0);
        window->Valasztas->setCurrentWidget(window->Veszhelyzet);
        // With the page shown, the same Alt+K presses PowerOff; the retry allows for the click
        // arriving after event processing.
        QTest::keyClick(window.form.get(), Qt::Key_K, Qt::AltModifier);
        QTRY_COMPARE(powerOff.size(), 1);
        QTest::keyClick(window.form.get(), Qt::Key_M, Qt::AltModifier); // the disabled "Kikapcsolás &menü"
        QCOMPARE(menu.size(), 0);
    }

    // Reuses the three language rows of noCaptionIsCutOff.
    void eachPageIsRenderedForALook_data() { noCaptionIsCutOff_data(); }
    void eachPageIsRenderedForALook() {
        QFETCH(QString, language);
        ShippedWindow window(language);
        QVERIFY(window.started);
        // Images go into a screenshots folder beside the test binary, one per language and page,
        // such as "Magyar-Kapcs.png"; nothing compares them.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QVERIFY(QDir().mkpath(folder));
        for (TTabSheet* page : {window->Time, window->CountDown, window->IPing, window->Veszhelyzet, window->Kapcs}) {
            window->Valasztas->setCurrentWidget(page);
            const QImage image = window->grab().toImage();
            // Each image must be the fixed window size, whatever page is shown.
            QCOMPARE(image.size(), QSize(656, 378));
            QVERIFY(image.save(folder + u'/' + language + u'-' + page->objectName() + QStringLiteral(".png")));
        }
    }
};

// Generates main(), which creates the QApplication and runs every slot of TestLayout.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
