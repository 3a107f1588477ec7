/*
 * Checks TRxClock, a clock widget whose time comes from a function set with setClock, so the tests
 * control what it shows. text() gives hours, minutes and seconds as two digits each, joined by the
 * separator. The widget refreshes itself when a second ends, can stretch along the bottom of its
 * parent, and paints a lowered outer and raised inner bevel over the page's window colour.
 */
#include "widgets/TRxClock.h"

#include <QTest>

class TestRxClock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheTime_data();
    void showsTheTime();
    void updatesItselfAtEachSecond();
    void keepsToTheBottomOfItsParent();
    void bevelsOnThePagesColour();
};

void TestRxClock::showsTheTime_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, QTime time, const QString& separator, const QString& expected) {
        QTest::newRow(name) << time << separator << expected;
    };
    // Milliseconds are dropped, not rounded, so 13:14:15.999 shows 13:14:15. A "%1" separator
    // comes out literally, proving it is not used as a QString::arg placeholder.
    row("two digits each", QTime(7, 5, 9), ":", "07:05:09");
    row("24-hour afternoon", QTime(13, 14, 15, 999), ":", "13:14:15");
    row("midnight", QTime(0, 0), ":", "00:00:00");
    row("regional separator", QTime(23, 59, 59), ".", "23.59.59");
    row("separator of several characters", QTime(8, 30, 0), " h ", "08 h 30 h 00");
    row("separator that looks like a placeholder", QTime(8, 30, 0), "%1", "08%130%100");
}

void TestRxClock::showsTheTime() {
    QFETCH(QTime, time);
    QFETCH(QString, separator);
    TRxClock clock;
    clock.setClock([time] { return time; });
    clock.setTimeSeparator(separator);
    QTEST(clock.text(), "expected");
}

void TestRxClock::updatesItselfAtEachSecond() {
    // Just before a second ends, so the clock's next tick is due at once.
    QTime now(12, 0, 0, 995);
    TRxClock clock;
    clock.setClock([&now] { return now; });
    QCOMPARE(clock.text(), QStringLiteral("12:00:00"));

    now = QTime(12, 0, 1, 2);
    // QTRY_COMPARE processes events and retries until a timeout, so the widget's own timer must
    // fire and redraw with the new time.
    QTRY_COMPARE(clock.text(), QStringLiteral("12:00:01"));
}

void TestRxClock::keepsToTheBottomOfItsParent() {
    QWidget page;
    page.resize(648, 321);
    auto* clock = new TRxClock(&page);
    clock->setGeometry(10, 10, 100, 33);
    page.show(); // a hidden widget's resizes reach it only when it is shown
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    clock->setAlignBottom(true);
    // Aligned to the bottom, the clock takes the parent's full width and keeps its 33 px height.
    // That puts y at 321 − 33 = 288, and after the resize to 700×400 at 400 − 33 = 367.
    QCOMPARE(clock->geometry(), QRect(0, 288, 648, 33));
    page.resize(700, 400);
    QCOMPARE(clock->geometry(), QRect(0, 367, 700, 33));

    // With alignment off the last geometry stays, and later parent resizes no longer move the
    // clock.
    clock->setAlignBottom(false);
    page.resize(648, 321);
    QCOMPARE(clock->geometry(), QRect(0, 367, 700, 33));
}

void TestRxClock::bevelsOnThePagesColour() {
    QWidget page;
    page.resize(300, 100);
    QPalette palette = page.palette();
    // Every role gets a distinct colour, so each sampled pixel shows which role painted it. The
    // inside must use Window, not Button.
    palette.setColor(QPalette::Window, QColor(0x20, 0x80, 0x20));
    palette.setColor(QPalette::Button, QColor(0x80, 0x20, 0x80));
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Dark, QColor(0x40, 0x40, 0x40));
    page.setPalette(palette);
    page.setAutoFillBackground(true);
    auto* clock = new TRxClock(&page);
    clock->resize(300, 33);
    clock->setAlignBottom(true);
    clock->setClock([] { return QTime(1, 2, 3); });

    const QImage image = page.grab().toImage();
    const int top = clock->y();
    const int bottom = clock->geometry().bottom();
    const int right = clock->geometry().right();
    // Outer bevel lowered: dark above and left, light below and right.
    QCOMPARE(image.pixelColor(0, top + 10), QColor(0x40, 0x40, 0x40));
    QCOMPARE(image.pixelColor(100, top), QColor(0x40, 0x40, 0x40));
    QCOMPARE(image.pixelColor(100, bottom), QColor(Qt::white));
    QCOMPARE(image.pixelColor(right, top + 10), QColor(Qt::white));
    // Inner bevel raised: light above and left, dark below and right.
    QCOMPARE(image.pixelColor(1, top + 10), QColor(Qt::white));
    QCOMPARE(image.pixelColor(100, top + 1), QColor(Qt::white));
    QCOMPARE(image.pixelColor(100, bottom - 1), QColor(0x40, 0x40, 0x40));
    QCOMPARE(image.pixelColor(right - 1, top + 10), QColor(0x40, 0x40, 0x40));
    // Inside, away from the text, the page's own colour.
    QCOMPARE(image.pixelColor(5, top + 10), QColor(0x20, 0x80, 0x20));
}

QTEST_MAIN(TestRxClock)
#include "tst_rxclock.moc"
