#include "widgets/TRxClock.h"

#include <QEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace {

QString twoDigits(int number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QTime localTime() {
    return QTime::currentTime();
}

} // namespace

TRxClock::TRxClock(QWidget* parent)
    : QWidget(parent)
    , m_clock(localTime) {
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5% early and show the same second twice, then skip one.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TRxClock::tick);
    tick();
}

void TRxClock::setTimeSeparator(const QString& separator) {
    m_separator = separator;
    tick();
}

void TRxClock::setClock(Clock clock) {
    m_clock = clock ? std::move(clock) : Clock(localTime);
    tick();
}

void TRxClock::tick() {
    const QTime now = m_clock();
    m_text = twoDigits(now.hour()) + m_separator + twoDigits(now.minute()) + m_separator + twoDigits(now.second());
    update();
    // Wake again just after the next second begins, whenever this tick happened within its second.
    m_timer.start(1000 - now.msec());
}

void TRxClock::setAlignBottom(bool alignBottom) {
    if (alignBottom == m_alignBottom)
        return;
    m_alignBottom = alignBottom;
    if (parentWidget() == nullptr)
        return;
    if (m_alignBottom) {
        parentWidget()->installEventFilter(this);
        keepToBottom();
    } else {
        parentWidget()->removeEventFilter(this);
    }
}

void TRxClock::keepToBottom() {
    const QWidget* parent = parentWidget();
    setGeometry(0, parent->height() - height(), parent->width(), height());
}

bool TRxClock::eventFilter(QObject* watched, QEvent* event) {
    if (m_alignBottom && watched == parentWidget() && event->type() == QEvent::Resize)
        keepToBottom();
    return QWidget::eventFilter(watched, event);
}

void TRxClock::paintEvent(QPaintEvent* /*event*/) {
    // No background of its own: the parent's colour shows through.
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), true, 1);
    qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
