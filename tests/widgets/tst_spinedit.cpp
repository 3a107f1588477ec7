/*
 * Drives TLMDSpinEdit through real keyboard, mouse and wheel input on a Page, with a field before
 * the edit and a button after it. While the user types, out-of-range text stays as typed, but
 * value() reads it pulled into the range; empty text or a lone "-" reads as 0. Leaving by Tab,
 * click, Enter or a Down step rewrites the text to that value plus the suffix. Other tests check
 * step sizes and bounds for keys, wheel and arrows, that gaining focus selects only the number,
 * and that the MinValue, MaxValue, Suffix and Value properties clamp the same way.
 */
#include "widgets/TLMDSpinEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// Exposes the style option, to find where the arrows are drawn.
class ProbedSpinEdit : public TLMDSpinEdit {
public:
    using TLMDSpinEdit::initStyleOption;
    using TLMDSpinEdit::TLMDSpinEdit;
};

// A window with a field before the spin edit and a button after it, as on the window's pages.
struct Page {
    QWidget window;
    // Members are built in declaration order after window, so Qt's default focus chain runs
    // before, then edit, then after; pressTab relies on this.
    QLineEdit* before = new QLineEdit(&window);
    ProbedSpinEdit* edit = new ProbedSpinEdit(&window);
    QPushButton* after = new QPushButton(QStringLiteral("Beállítás"), &window);

    // setValue comes last so the value is clamped against the final range.
    Page(int minimum, int maximum, int value, const QString& suffix) {
        window.resize(200, 110);
        before->setGeometry(8, 8, 137, 21);
        edit->setGeometry(8, 40, 124, 21);
        after->setGeometry(8, 72, 69, 24);
        edit->setRange(minimum, maximum);
        edit->setSuffix(suffix);
        edit->setValue(value);
    }

    // Returns false instead of failing itself, so the caller's QVERIFY reports the problem. Focus
    // starts on the field before, so one Tab enters the edit.
    bool show() {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        before->setFocus();
        return before->hasFocus();
    }

    void pressTab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }

    // Asks the current style where it draws the arrow, using the edit's own style option, so the
    // click lands on the arrow under any style.
    QPoint arrowCentre(QStyle::SubControl arrow) const {
        QStyleOptionSpinBox option;
        edit->initStyleOption(&option);
        return edit->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, edit).center();
    }
};

enum class Leave { ByTab, ByClickElsewhere, ByEnter, ByDownKey };
enum class Gesture { UpKey, DownKey, PageUpKey, PageDownKey, WheelUp, WheelDown, UpArrow, DownArrow };

} // namespace

// Declaring the enums as metatypes lets them serve as QTest data columns and QFETCH targets.
Q_DECLARE_METATYPE(Leave)
Q_DECLARE_METATYPE(Gesture)

class TestSpinEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typing_data();
    void typing();
    void stepping_data();
    void stepping();
    void focusSelectsTheNumber_data();
    void focusSelectsTheNumber();
    void designProperties_data();
    void designProperties();
};

void TestSpinEdit::typing_data() {
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("typed"); // typed over the number that Tab selected; empty: Delete
    QTest::addColumn<Leave>("leave");
    QTest::addColumn<QString>("shownWhileTyping");
    QTest::addColumn<int>("valueWhileTyping");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<int>("valueAfter");

    const QString perMinute = QStringLiteral(" percenként");
    // After leaving, the edit shows the number it holds and the suffix.
    const auto row = [](const char* name, int minimum, int maximum, int start, const QString& suffix,
                        const QString& typed, Leave leave, const QString& shownWhileTyping, int valueWhileTyping,
                        int valueAfter) {
        // shownAfter is built from valueAfter plus the suffix, for example 1 with " percenként"
        // gives "1 percenként".
        QTest::newRow(name) << minimum << maximum << start << suffix << typed << leave << shownWhileTyping
                            << valueWhileTyping << QString::number(valueAfter) + suffix << valueAfter;
    };
    const Leave tab = Leave::ByTab;
    const Leave enter = Leave::ByEnter;
    const Leave click = Leave::ByClickElsewhere;
    const Leave down = Leave::ByDownKey;
    row("above the range, kept while typing, top on Tab", 0, 23, 0, {}, "99", tab, "99", 23, 23);
    row("below the range, bottom when a button is clicked", 1, 60, 10, perMinute, "0", click, "0 percenként", 1, 1);
    row("above the range, top on Enter", 0, 59, 0, {}, "75", enter, "75", 59, 59);
    // Delete removes only the selected number and the suffix stays. The empty number reads as 0,
    // which is pulled up to the bottom, 1.
    row("emptied with a suffix becomes the bottom", 1, 60, 10, perMinute, "", tab, " percenként", 1, 1);
    row("emptied reads as 0", 0, 23, 5, {}, "", click, "", 0, 0);
    row("in the range, kept as typed", 0, 59, 30, {}, "45", tab, "45", 45, 45);
    row("typed over the number, the suffix stays", 1, 60, 10, perMinute, "45", tab, "45 percenként", 45, 45);
    // Letters are refused as they are typed, so only the digits 1 and 2 remain.
    row("letters are refused", 0, 59, 0, {}, "a1b2", tab, "12", 12, 12);
    row("negative, bottom on Tab", 0, 23, 7, {}, "-5", tab, "-5", 0, 0);
    row("a lone minus sign reads as 0", 1, 60, 10, {}, "-", tab, "-", 1, 1);
    // 4294967296 is 2^32. Had it been cut to 32 bits it would read as 0; instead it must clamp to
    // the top, 59.
    row("too big for an int does not wrap around", 0, 59, 0, {}, "4294967296", tab, "4294967296", 59, 59);
    // Down after typing 99 in 0..23 steps from the clamped 23 to 22, not from 99 or the starting
    // 0.
    row("a step after typing starts from the number pulled into the range", 0, 23, 0, {}, "99", down, "99", 23, 22);
}

void TestSpinEdit::typing() {
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, start);
    QFETCH(QString, suffix);
    QFETCH(QString, typed);
    QFETCH(Leave, leave);

    Page page(minimum, maximum, start, suffix);
    QVERIFY(page.show());
    // Tab from the field before enters the edit and selects the number, so the typed text replaces
    // it.
    page.pressTab();
    QVERIFY(page.edit->hasFocus());
    if (typed.isEmpty())
        QTest::keyClick(page.edit, Qt::Key_Delete);
    else
        QTest::keyClicks(page.edit, typed);

    QTEST(page.edit->text(), "shownWhileTyping");
    QTEST(page.edit->value(), "valueWhileTyping");

    switch (leave) {
    case Leave::ByTab:
        page.pressTab();
        QVERIFY(page.after->hasFocus());
        break;
    case Leave::ByClickElsewhere:
        QTest::mouseClick(page.after, Qt::LeftButton);
        QVERIFY(page.after->hasFocus());
        break;
    // Enter keeps focus in the edit but still rewrites the text to the clamped value.
    case Leave::ByEnter:
        QTest::keyClick(page.edit, Qt::Key_Return);
        QVERIFY(page.edit->hasFocus());
        break;
    // The Down key both ends typing and takes one step; focus is not checked for this case.
    case Leave::ByDownKey:
        QTest::keyClick(page.edit, Qt::Key_Down);
        break;
    }
    QTEST(page.edit->text(), "shownAfter");
    QTEST(page.edit->value(), "valueAfter");
}

void TestSpinEdit::stepping_data() {
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("start");
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("expected");

    // times repeats the gesture. Page Down twice from 35 gives 15, and Up three times from 22 in
    // 0..23 stops at 23.
    QTest::newRow("Up adds 1") << 0 << 23 << 5 << Gesture::UpKey << 1 << 6;
    QTest::newRow("Down takes 1") << 0 << 23 << 5 << Gesture::DownKey << 2 << 3;
    QTest::newRow("Page Up adds 10") << 0 << 59 << 5 << Gesture::PageUpKey << 1 << 15;
    QTest::newRow("Page Down takes 10") << 0 << 59 << 35 << Gesture::PageDownKey << 2 << 15;
    QTest::newRow("Page Up stops at the top") << 0 << 23 << 20 << Gesture::PageUpKey << 1 << 23;
    QTest::newRow("Page Down stops at the bottom") << 1 << 60 << 5 << Gesture::PageDownKey << 1 << 1;
    QTest::newRow("Up never wraps to the bottom") << 0 << 23 << 22 << Gesture::UpKey << 3 << 23;
    QTest::newRow("Down never wraps to the top") << 0 << 59 << 1 << Gesture::DownKey << 3 << 0;
    QTest::newRow("wheel up adds 1 a notch") << 0 << 59 << 30 << Gesture::WheelUp << 2 << 32;
    QTest::newRow("wheel down takes 1 a notch") << 0 << 59 << 30 << Gesture::WheelDown << 1 << 29;
    QTest::newRow("wheel stops at the top") << 0 << 23 << 22 << Gesture::WheelUp << 3 << 23;
    QTest::newRow("up arrow adds 1") << 0 << 59 << 30 << Gesture::UpArrow << 1 << 31;
    QTest::newRow("down arrow takes 1") << 0 << 59 << 30 << Gesture::DownArrow << 1 << 29;
    QTest::newRow("down arrow stops at the bottom") << 1 << 60 << 2 << Gesture::DownArrow << 2 << 1;
}

void TestSpinEdit::stepping() {
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, start);
    QFETCH(Gesture, gesture);
    QFETCH(int, times);

    Page page(minimum, maximum, start, QString());
    QVERIFY(page.show());
    page.pressTab();
    for (int time = 0; time < times; ++time) {
        switch (gesture) {
        case Gesture::UpKey:
            QTest::keyClick(page.edit, Qt::Key_Up);
            break;
        case Gesture::DownKey:
            QTest::keyClick(page.edit, Qt::Key_Down);
            break;
        case Gesture::PageUpKey:
            QTest::keyClick(page.edit, Qt::Key_PageUp);
            break;
        case Gesture::PageDownKey:
            QTest::keyClick(page.edit, Qt::Key_PageDown);
            break;
        case Gesture::WheelUp:
        case Gesture::WheelDown: {
            const QPointF centre = page.edit->rect().center();
            // The event is sent straight to the edit with an angle delta of ±120, one standard
            // wheel notch.
            QWheelEvent notch(centre, page.edit->mapToGlobal(centre), QPoint(),
                              QPoint(0, gesture == Gesture::WheelUp ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(page.edit, &notch);
            break;
        }
        case Gesture::UpArrow:
            QTest::mouseClick(page.edit, Qt::LeftButton, {}, page.arrowCentre(QStyle::SC_SpinBoxUp));
            break;
        case Gesture::DownArrow:
            QTest::mouseClick(page.edit, Qt::LeftButton, {}, page.arrowCentre(QStyle::SC_SpinBoxDown));
            break;
        }
    }
    QTEST(page.edit->value(), "expected");
    // After stepping, the text must be exactly the number, with no half-typed text left behind.
    QCOMPARE(page.edit->text(), QString::number(page.edit->value()));
}

void TestSpinEdit::focusSelectsTheNumber_data() {
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("Tab") << false;
    QTest::newRow("click in the text") << true;
}

void TestSpinEdit::focusSelectsTheNumber() {
    QFETCH(bool, byMouse);
    Page page(1, 60, 10, QStringLiteral(" percenként"));
    QVERIFY(page.show());
    // The click at x 4, mid-height, falls on the start of the line edit's text. Either way of
    // entering must select "10" alone, without the suffix.
    if (byMouse)
        QTest::mouseClick(page.edit->findChild<QLineEdit*>(), Qt::LeftButton, {}, QPoint(4, page.edit->height() / 2));
    else
        page.pressTab();
    QVERIFY(page.edit->hasFocus());
    QCOMPARE(page.edit->findChild<QLineEdit*>()->selectedText(), QStringLiteral("10"));
}

void TestSpinEdit::designProperties_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("in the range") << 30 << 30;
    // Value is set after MinValue and MaxValue, so 99 becomes 60, and 0 and −5 become 1.
    QTest::newRow("above the range becomes the top") << 99 << 60;
    QTest::newRow("below the range becomes the bottom") << 0 << 1;
    QTest::newRow("negative becomes the bottom") << -5 << 1;
}

void TestSpinEdit::designProperties() {
    QFETCH(int, value);
    TLMDSpinEdit edit;
    // Properties are set by name through Qt's property system, and setProperty returns true only
    // for declared ones.
    QVERIFY(edit.setProperty("MinValue", 1));
    QVERIFY(edit.setProperty("MaxValue", 60));
    QVERIFY(edit.setProperty("Suffix", QStringLiteral(" percenként")));
    QVERIFY(edit.setProperty("Value", value));
    QTEST(edit.property("Value").toInt(), "expected");
    // The field shows the number directly followed by the suffix; the value is the number alone.
    QCOMPARE(edit.text(), QString::number(edit.value()) + QStringLiteral(" percenként"));
}

QTEST_MAIN(TestSpinEdit)
#include "tst_spinedit.moc"
