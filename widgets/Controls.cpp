/*
 * Gives each plain control its defaults in its constructor and adds what Qt lacks: tab pages that
 * pass their caption to the page control, a page control whose style fixes the tab row and frame,
 * a time picker whose arrow keys walk sections, and a timer gated by two flags. The page control
 * wraps a fresh copy of the application's style, so its geometry touches no other widget.
 */
#include "widgets/Controls.h"

#include "platform/Errors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>

#include <algorithm>
#include <limits>

TBitBtn::TBitBtn(QWidget* parent)
    : QPushButton(parent) {
    // Otherwise a focused button in a dialog would become the default one and take the Enter key.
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
    // Resizing to the size hint after every caption change lets the label shrink as well as grow.
    resize(sizeHint());
}

TEdit::TEdit(QWidget* parent)
    : QLineEdit(parent) {
    // QLineEdit's own limit is 32767 characters; the largest int lifts it.
    setMaxLength(std::numeric_limits<int>::max());
}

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

namespace {

// The page control's own geometry: a fixed tab row and a fixed frame around the pages, so that the pages
// keep their design size whatever the style and font would make of them.
class PageControlStyle : public QProxyStyle {
public:
    explicit PageControlStyle(QStyle* base)
        : QProxyStyle(base) {}
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
        const QRect whole = widget ? widget->rect() : option->rect;
        switch (element) {
        case SE_TabWidgetTabBar:
            // At 656 x 349 the tab bar is 652 x 22 at 2,0, and the pane starts 22 pixels down.
            return {whole.left() + TPageControl::paneBorder, whole.top(), whole.width() - 2 * TPageControl::paneBorder,
                    TPageControl::tabRowHeight};
        case SE_TabWidgetTabPane:
            return whole.adjusted(0, TPageControl::tabRowHeight, 0, 0);
        case SE_TabWidgetTabContents:
            return whole.adjusted(TPageControl::pageInset, TPageControl::tabRowHeight + TPageControl::paneBorder,
                                  -TPageControl::pageInset, -TPageControl::pageInset);
        default:
            return QProxyStyle::subElementRect(element, option, widget);
        }
    }
};

} // namespace

TPageControl::TPageControl(QWidget* parent)
    : QTabWidget(parent) {
    // QProxyStyle takes ownership of the new base style, and parenting the proxy to the control
    // deletes it with the control.
    auto* style = new PageControlStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(this);
    setStyle(style);
    // Tabs as wide as their captions, not spread over the row.
    tabBar()->setExpanding(false);
}

void TPageControl::addPage(TTabSheet* page) {
    addTab(page, page->caption());
}

TDateTimePicker::TDateTimePicker(QWidget* parent)
    : QDateTimeEdit(parent) {
    setMinimumDateTime(QDateTime(QDate(1752, 9, 14), QTime(0, 0)));
    setDisplayFormat(QStringLiteral("H:mm:ss"));
}

bool TDateTimePicker::focusNextPrevChild(bool next) {
    // QDateTimeEdit would walk its sections first.
    return QWidget::focusNextPrevChild(next); // NOLINT(bugprone-parent-virtual-call)
}

void TDateTimePicker::keyPressEvent(QKeyEvent* event) {
    const bool left = event->key() == Qt::Key_Left;
    if ((left || event->key() == Qt::Key_Right) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // At either end of H:mm:ss nothing moves, but the key is still accepted so the base class
        // cannot move the caret instead.
        const int index = currentSectionIndex() + (left ? -1 : 1);
        if (index >= 0 && index < sectionCount()) {
            setCurrentSectionIndex(index);
            setSelectedSection(currentSection());
        }
        event->accept();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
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
    // The timer runs only while both flags hold; starting it again restarts the Interval
    // countdown.
    if (m_enabled && m_armed)
        m_timer.start();
    else
        m_timer.stop();
}

void TTimer::arm() {
    m_armed = true;
    setEnabled(m_enabled);
}
