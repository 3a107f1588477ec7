#pragma once

// The window's plain controls. Each publishes its text properties (Caption, Hint, Text, ...) under the
// names that language files use for them (see languages/English.sml), so a language file reaches them.

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>

// A push button; "&" in the caption marks the access key.
class TBitBtn : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TBitBtn(QWidget* parent = nullptr);
};

// A flat picture button that never takes the focus.
class TSpeedButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
};

// A label that sizes itself to its text and does not wrap.
class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setCaption)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TLabel(QWidget* parent = nullptr);
    void setCaption(const QString& caption);
};

// A one-line text field without a length limit.
class TEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TEdit(QWidget* parent = nullptr);
};

// A page of the page control; its caption is the tab's text.
class TTabSheet : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TTabSheet(QWidget* parent = nullptr);
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

private:
    QString m_caption;
};

// Pages with tabs in one row along the top. The tab row is tabRowHeight pixels high, the pane's frame below it
// paneBorder more, and each page's client area is inset by pageInset pixels on the left, right and bottom,
// whatever the style and the font: at the window's 656 x 349 a page is 648 x 321, at 4, 24.
class TPageControl : public QTabWidget {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    static constexpr int tabRowHeight = 22;
    static constexpr int paneBorder = 2;
    static constexpr int pageInset = 4;

    explicit TPageControl(QWidget* parent = nullptr);
    void addPage(TTabSheet* page);
    void setActivePage(TTabSheet* page) { setCurrentWidget(page); }
};

// A picker that edits the time of day of a whole date and time.
class TDateTimePicker : public QDateTimeEdit {
    Q_OBJECT
    Q_PROPERTY(QDateTime DateTime READ dateTime WRITE setDateTime)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TDateTimePicker(QWidget* parent = nullptr);
    // Takes the day and keeps the time of day. Like a picker without a check box, it accepts no empty
    // value: 30 December 1899 at midnight throws "You must be in ShowCheckbox mode to set to this date".
    void setDateKeepingTime(const QDate& date);

protected:
    // The picker is one stop of the Tab key; Left and Right walk its sections.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A timer component: Enabled and Interval (milliseconds); OnTimer on every tick while enabled.
class TTimer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ enabled WRITE setEnabled)
    Q_PROPERTY(int Interval READ interval WRITE setInterval)
public:
    explicit TTimer(QObject* parent = nullptr);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int interval() const { return m_timer.interval(); }
    void setInterval(int milliseconds) { m_timer.setInterval(milliseconds); }
    // Ticks only once armed; the window arms its start-up timer after its first paint.
    void arm();
Q_SIGNALS:
    void OnTimer();

private:
    QTimer m_timer;
    bool m_enabled = true;
    bool m_armed = false;
};
