#include "widgets/Controls.h"

#include "platform/Errors.h"

TBitBtn::TBitBtn(QWidget* parent)
    : QPushButton(parent) {
    setAutoDefault(false);
}

TSpeedButton::TSpeedButton(QWidget* parent)
    : QToolButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
}

TLabel::TLabel(QWidget* parent)
    : QLabel(parent) {
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
}

void TLabel::setCaption(const QString& caption) {
    setText(caption);
    resize(sizeHint());
}

TEdit::TEdit(QWidget* parent)
    : QLineEdit(parent) {}

TTabSheet::TTabSheet(QWidget* parent)
    : QWidget(parent) {}

void TTabSheet::setCaption(const QString& caption) {
    m_caption = caption;
    // The page control shows the caption on the page's tab.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* pages = qobject_cast<QTabWidget*>(ancestor)) {
            const int index = pages->indexOf(this);
            if (index >= 0)
                pages->setTabText(index, caption);
            break;
        }
    }
}

TPageControl::TPageControl(QWidget* parent)
    : QTabWidget(parent) {}

void TPageControl::addPage(TTabSheet* page) {
    addTab(page, page->caption());
}

TMonthCalendar::TMonthCalendar(QWidget* parent)
    : QCalendarWidget(parent) {
    setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    // At the window's calendar size (201 x 153) three-letter day names do not fit beside the week numbers.
    setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    setSelectionMode(QCalendarWidget::SingleSelection);
    setDateRange(QDate(1752, 9, 14), QDate(9999, 12, 31));
}

TDateTimePicker::TDateTimePicker(QWidget* parent)
    : QDateTimeEdit(parent) {
    setMinimumDateTime(QDateTime(QDate(1752, 9, 14), QTime(0, 0)));
    setDisplayFormat(QStringLiteral("H:mm:ss"));
}

void TDateTimePicker::setDateKeepingTime(const QDate& date) {
    const QDateTime combined(date, time());
    if (combined == QDateTime(QDate(1899, 12, 30), QTime(0, 0)))
        throw Exception(QStringLiteral("You must be in ShowCheckbox mode to set to this date"));
    setDateTime(combined);
}

TTimer::TTimer(QObject* parent)
    : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, &TTimer::OnTimer);
}

void TTimer::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (m_enabled && m_armed)
        m_timer.start();
    else
        m_timer.stop();
}

void TTimer::arm() {
    m_armed = true;
    setEnabled(m_enabled);
}
