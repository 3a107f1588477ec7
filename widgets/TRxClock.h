#pragma once

#include <QTime>
#include <QTimer>
#include <QWidget>

#include <functional>

// A running clock: a bevelled strip (lowered outside, raised inside) showing the local time as
// hours, minutes and seconds, two digits each on the 24-hour clock, centred, on its parent's colour.
// It keeps itself current from its creation on, ticking just after each second begins.
class TRxClock : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    // Where the time comes from; the local clock unless a test gives another.
    using Clock = std::function<QTime()>;

    explicit TRxClock(QWidget* parent = nullptr);

    // What the clock shows now.
    QString text() const { return m_text; }

    // The regional time separator, placed between the hours, minutes and seconds; ":" at first.
    QString timeSeparator() const { return m_separator; }
    void setTimeSeparator(const QString& separator);

    // Reads the time from clock from now on; an empty function restores the local clock.
    void setClock(Clock clock);

    // When set, the clock keeps to the bottom of its parent at the parent's full width, keeping its
    // own height, as the parent is resized.
    bool alignBottom() const { return m_alignBottom; }
    void setAlignBottom(bool alignBottom);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    void keepToBottom();

    Clock m_clock;
    QString m_separator = QStringLiteral(":");
    QString m_text;
    QTimer m_timer;
    bool m_alignBottom = false;
};
