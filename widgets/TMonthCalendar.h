#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QTimer>
#include <QWidget>

#include <functional>

// A month calendar; only the day counts. Today is marked (bold, dark red), and the mark moves on at midnight.
// Qt's calendar is built when this is first shown, not
// with the window: a start seldom shows the page it is on, and building it costs about as much as the rest of the
// window (its navigation icons alone load every image format plugin). Until then the selected date is kept here,
// with the calendar's own rules: an invalid date is ignored and one outside the range is taken to its end.
class TMonthCalendar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QDate Date READ selectedDate WRITE setSelectedDate)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)

public:
    // Where today's date comes from; the local clock unless a test gives another.
    using Today = std::function<QDate()>;

    // The range of dates it offers.
    static QDate firstDate() { return {1752, 9, 14}; }
    static QDate lastDate() { return {9999, 12, 31}; }

    explicit TMonthCalendar(QWidget* parent = nullptr);

    QDate selectedDate() const;
    void setSelectedDate(QDate date);
    QDate markedToday() const { return m_marked; }
    // Reads today from the given function from now on, and marks it at once.
    void setToday(Today today);
    // Marks today's date anew; runs by itself just after each midnight.
    void markToday();

    // Qt's calendar, built now if it has not been shown yet.
    QCalendarWidget& calendar();
    bool isBuilt() const { return m_calendar != nullptr; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();

    QCalendarWidget* m_calendar = nullptr;
    QDate m_selected; // until the calendar is built
    Today m_today;
    QDate m_marked;
    QTimer m_midnight;
};
