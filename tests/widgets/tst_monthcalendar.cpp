/*
 * Checks TMonthCalendar, which creates its QCalendarWidget only when it is first shown. Until then
 * it keeps what is set on it and must answer as a QCalendarWidget limited to
 * firstDate()..lastDate() would. The first test therefore drives a real QCalendarWidget with the
 * same range and the same calls, and compares the answers. The other tests check that settings
 * made early carry into the built calendar, which then takes over, and that the late-built
 * calendar sits in the tab order where the TMonthCalendar stands.
 */
#include "widgets/TMonthCalendar.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextCharFormat>

// The calendar is built when it is first shown; until then it must behave as if it had been built at once.
class TestMonthCalendar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aDateSetBeforeItIsShownReadsAsQtsCalendarHasIt_data();
    void aDateSetBeforeItIsShownReadsAsQtsCalendarHasIt();
    void isBuiltWhenShownWithWhatWasSetBefore();
    void joinsTheTabOrderWhereItStands();
};

// The rows probe the range edges, dates far beyond them, an invalid date and the settings' empty
// date. Whatever QCalendarWidget does with each of these, the unbuilt widget must report the same.
void TestMonthCalendar::aDateSetBeforeItIsShownReadsAsQtsCalendarHasIt_data() {
    QTest::addColumn<QDate>("date");
    const auto row = [](const char* name, QDate date) { QTest::newRow(name) << date; };
    row("ordinary", QDate(1990, 3, 14));
    row("the first day", QDate(1752, 9, 14));
    row("before the first day", QDate(1752, 9, 13));
    row("long before", QDate(100, 1, 1));
    row("the last day", QDate(9999, 12, 31));
    row("after the last day", QDate(10000, 1, 1));
    row("invalid", QDate());
    row("the settings' empty date", QDate(1899, 12, 30));
}

void TestMonthCalendar::aDateSetBeforeItIsShownReadsAsQtsCalendarHasIt() {
    QFETCH(QDate, date);
    TMonthCalendar unbuilt;
    // A valid date is set first on both sides, so a refused date leaves 2001-02-03 selected on
    // each.
    unbuilt.setSelectedDate(QDate(2001, 2, 3));
    unbuilt.setSelectedDate(date);
    QVERIFY(!unbuilt.isBuilt());

    QCalendarWidget qt;
    qt.setDateRange(TMonthCalendar::firstDate(), TMonthCalendar::lastDate());
    qt.setSelectedDate(QDate(2001, 2, 3));
    qt.setSelectedDate(date);
    QCOMPARE(unbuilt.selectedDate(), qt.selectedDate());
    // And the same once it is built.
    QCOMPARE(unbuilt.calendar().selectedDate(), qt.selectedDate());
    QCOMPARE(unbuilt.calendar().monthShown(), qt.monthShown());
}

void TestMonthCalendar::isBuiltWhenShownWithWhatWasSetBefore() {
    QWidget page;
    auto* calendar = new TMonthCalendar(&page);
    calendar->setGeometry(8, 8, 201, 153);
    // setToday supplies the current date; the built calendar shows that day in bold.
    calendar->setToday([] { return QDate(2026, 12, 24); });
    calendar->setSelectedDate(QDate(2026, 12, 31));
    QVERIFY(!calendar->isBuilt());

    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(calendar->isBuilt());
    QCalendarWidget& built = calendar->calendar();
    QVERIFY(built.isVisible());
    // The built calendar fills its holder, at 0,0 with the holder's own 201×153 size.
    QCOMPARE(built.geometry(), QRect(0, 0, 201, 153));
    QCOMPARE(built.selectedDate(), QDate(2026, 12, 31));
    // The built calendar also shows ISO week numbers and takes firstDate() as its minimum.
    QCOMPARE(built.verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
    QCOMPARE(built.dateTextFormat(QDate(2026, 12, 24)).fontWeight(), QFont::Bold);
    QCOMPARE(built.minimumDate(), TMonthCalendar::firstDate());
    // From now on the built calendar is the one.
    calendar->setSelectedDate(QDate(2027, 1, 1));
    QCOMPARE(built.selectedDate(), QDate(2027, 1, 1));
    QCOMPARE(calendar->selectedDate(), QDate(2027, 1, 1));
}

// Built after the controls that follow it, the calendar still comes between them and the one before it.
void TestMonthCalendar::joinsTheTabOrderWhereItStands() {
    QWidget window;
    auto* before = new QLineEdit(&window);
    before->setObjectName(QStringLiteral("before"));
    auto* calendar = new TMonthCalendar(&window);
    calendar->setGeometry(0, 30, 201, 153);
    auto* after = new QLineEdit(&window);
    after->setObjectName(QStringLiteral("after"));
    after->move(0, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    before->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(calendar->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QVERIFY(calendar->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), before);
}

QTEST_MAIN(TestMonthCalendar)
#include "tst_monthcalendar.moc"
