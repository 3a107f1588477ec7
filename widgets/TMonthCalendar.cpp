#include "widgets/TMonthCalendar.h"

#include <QTextCharFormat>

#include <algorithm>

namespace {

QTextCharFormat todayMark() {
    QTextCharFormat mark;
    mark.setFontWeight(QFont::Bold);
    mark.setForeground(QColor(0xC0, 0, 0));
    return mark;
}

} // namespace

TMonthCalendar::TMonthCalendar(QWidget* parent)
    : QWidget(parent)
    , m_selected(QDate::currentDate()) {
    // Tab and a click reach the calendar's day table once it exists; until then the page is hidden.
    setFocusPolicy(Qt::StrongFocus);
    m_midnight.setSingleShot(true);
    connect(&m_midnight, &QTimer::timeout, this, &TMonthCalendar::markToday);
    markToday();
}

QDate TMonthCalendar::selectedDate() const {
    return m_calendar ? m_calendar->selectedDate() : m_selected;
}

void TMonthCalendar::setSelectedDate(QDate date) {
    if (m_calendar) {
        m_calendar->setSelectedDate(date);
        return;
    }
    if (date.isValid())
        m_selected = std::clamp(date, firstDate(), lastDate());
}

void TMonthCalendar::setToday(Today today) {
    m_today = std::move(today);
    markToday();
}

void TMonthCalendar::markToday() {
    const QDate today = m_today ? m_today() : QDate::currentDate();
    if (m_calendar) {
        if (m_marked.isValid())
            m_calendar->setDateTextFormat(m_marked, QTextCharFormat());
        m_calendar->setDateTextFormat(today, todayMark());
    }
    m_marked = today;
    // Just after the next midnight; a clock set back meanwhile is caught at the latest an hour later.
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 untilMidnight = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0)));
    m_midnight.start(static_cast<int>(std::clamp<qint64>(untilMidnight + 500, 1000, qint64{3600} * 1000)));
}

QCalendarWidget& TMonthCalendar::calendar() {
    build();
    return *m_calendar;
}

void TMonthCalendar::showEvent(QShowEvent* event) {
    build();
    QWidget::showEvent(event);
}

void TMonthCalendar::resizeEvent(QResizeEvent* event) {
    if (m_calendar)
        m_calendar->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void TMonthCalendar::build() {
    if (m_calendar)
        return;
    m_calendar = new QCalendarWidget(this);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    // At the window's calendar size (201 x 153) three-letter day names do not fit beside the week numbers.
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_calendar->setSelectionMode(QCalendarWidget::SingleSelection);
    m_calendar->setDateRange(firstDate(), lastDate());
    m_calendar->setSelectedDate(m_selected);
    m_calendar->setDateTextFormat(m_marked, todayMark());
    m_calendar->setGeometry(rect());
    // The calendar's day table joins the Tab order where this stands, not after everything built before it. Set
    // before the proxy: a widget with a focus proxy hands setTabOrder its last focusable child instead.
    QWidget::setTabOrder(this, m_calendar);
    setFocusProxy(m_calendar);
    // The name screen readers read goes where the focus goes: Qt's calendar and its day table.
    for (QWidget* inner = m_calendar; inner != nullptr; inner = inner->focusProxy())
        inner->setAccessibleName(accessibleName());
    if (isVisible())
        m_calendar->show();
}
