/*
 * Lays a frame over its window that replaces the system title bar. The constructor builds the
 * title buttons, the border and the window menu, strips the system frame, and filters the window's
 * events. A window resize resizes the frame, and the frame's resizeEvent then stretches the border
 * and places the buttons. event() keeps the border above every widget added later. A press in the
 * bar moves the window, through the windowing system where it can, otherwise by following the
 * pointer. The menu and button texts are Qt's translations, set again on each language change.
 */
#include "widgets/TsuiForm.h"

#include "widgets/SkinBorder.h"
#include "widgets/SkinTitleButton.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QWindow>

#include <utility>

namespace {

// Centres the buttons in the bar; integer division puts any odd leftover pixel below them.
constexpr int buttonTop = (TsuiForm::titleBarHeight - SkinTitleButton::side) / 2;
constexpr int buttonGap = 2;
constexpr int buttonsRightMargin = 5;
constexpr int captionLeft = 8;

} // namespace

TsuiForm::TsuiForm(QWidget* window)
    : QWidget(window)
    , m_caption(window->windowTitle()) {
    // Made here rather than in the initialiser list: each new child raises the border (see event()).
    m_controlBox = new SkinTitleButton(SkinTitleButton::Kind::ControlBox, this);
    m_close = new SkinTitleButton(SkinTitleButton::Kind::Close, this);
    m_minimise = new SkinTitleButton(SkinTitleButton::Kind::Minimise, this);
    // While the buttons are being added, m_border is still null, which is why event() checks it.
    m_border = new SkinBorder(this);
    m_menu = new QMenu(this);

    // The system title bar goes; minimising and the system menu stay allowed, maximising does not.
    Qt::WindowFlags flags = window->windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint;
    // Cleared even when the window already had the hint.
    flags &= ~Qt::WindowMaximizeButtonHint;
    window->setWindowFlags(flags);

    m_controlBox->setObjectName(QStringLiteral("suiControlBox"));
    m_close->setObjectName(QStringLiteral("suiClose"));
    m_minimise->setObjectName(QStringLiteral("suiMin"));
    connect(m_controlBox, &QAbstractButton::clicked, this, &TsuiForm::showSystemMenu);
    connect(m_close, &QAbstractButton::clicked, window, &QWidget::close);
    connect(m_minimise, &QAbstractButton::clicked, window, &QWidget::showMinimized);

    // The actions start without text; retranslate fills them and must run after both exist.
    m_minimiseAction = m_menu->addAction(QString(), window, &QWidget::showMinimized);
    m_menu->addSeparator();
    m_closeAction = m_menu->addAction(QString(), QKeySequence(Qt::ALT | Qt::Key_F4), window, &QWidget::close);
    retranslate();
    // Owned by the window, so Alt+Space works while the window is active, not only while the frame
    // has the focus.
    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), window);
    connect(menuKey, &QShortcut::activated, this, &TsuiForm::showSystemMenu);

    window->installEventFilter(this);
    // The filter only sees later resizes, so the frame is sized to the window once here.
    setGeometry(window->rect());
}

void TsuiForm::setCaption(const QString& caption) {
    m_caption = caption;
    window()->setWindowTitle(caption);
    // Only the bar shows the caption, so only the bar is repainted.
    update(0, 0, width(), titleBarHeight);
}

QFont TsuiForm::captionFont() {
    QFont font;
    const QStringList installed = QFontDatabase::families();
    // The first installed family wins; if neither is installed, the default face is kept.
    for (const QString& family : {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            font.setFamily(family);
            break;
        }
    }
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

void TsuiForm::retranslate() {
    // Qt's words for a window's menu and title bar buttons (those of its sub-windows), which its translation
    // catalogues carry for many languages: the desktop's language, as the windowing system's own title bar has.
    const auto qtWord = [](const char* word) { return QCoreApplication::translate("QMdiSubWindow", word); };
    m_minimiseAction->setText(qtWord("Mi&nimize"));
    m_closeAction->setText(qtWord("&Close"));
    const std::pair<SkinTitleButton*, const char*> buttons[] = {
        {m_controlBox, "Menu"}, {m_close, "Close"}, {m_minimise, "Minimize"}};
    for (const auto& [button, word] : buttons) {
        button->setAccessibleName(qtWord(word));
        button->setToolTip(qtWord(word));
    }
}

void TsuiForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

bool TsuiForm::event(QEvent* event) {
    // Controls added later (the page control) would otherwise cover the border.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        auto* child = static_cast<QChildEvent*>(event)->child();
        // The border itself is skipped, and non-widget children are skipped because they cover
        // nothing.
        if (m_border != nullptr && child != m_border && child->isWidgetType())
            m_border->raise();
    }
    return QWidget::event(event);
}

bool TsuiForm::eventFilter(QObject* watched, QEvent* event) {
    // Only the window's resizes matter; the new geometry then triggers resizeEvent here.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TsuiForm::resizeEvent(QResizeEvent* event) {
    m_border->setGeometry(rect());
    placeButtons();
    QWidget::resizeEvent(event);
}

void TsuiForm::placeButtons() {
    // Left to right at the bar's right end: control box, close, minimise.
    int left = width() - buttonsRightMargin;
    for (SkinTitleButton* button : {m_minimise, m_close, m_controlBox}) {
        left -= SkinTitleButton::side;
        button->move(left, buttonTop);
        left -= buttonGap;
    }
}

void TsuiForm::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(clientRect(), palette().window());

    const QRect bar(0, 0, width(), titleBarHeight);
    QLinearGradient gradient(0, 0, 0, titleBarHeight);
    gradient.setColorAt(0, QColor(0x2e, 0x52, 0x96));
    gradient.setColorAt(0.5, QColor(0x1a, 0x36, 0x72));
    gradient.setColorAt(1, QColor(0x0c, 0x1e, 0x4a));
    painter.fillRect(bar, gradient);
    painter.setPen(QColor(0x5a, 0x7c, 0xc0));
    painter.drawLine(1, 1, width() - 2, 1);
    painter.setPen(QColor(0x06, 0x10, 0x2a));
    painter.drawLine(0, titleBarHeight - 1, width() - 1, titleBarHeight - 1);

    // The caption ends buttonGap before the control box, so it depends on placeButtons having run;
    // a longer text is elided at the right.
    const QRect text(captionLeft, 0, m_controlBox->x() - buttonGap - captionLeft, titleBarHeight);
    painter.setFont(captionFont());
    painter.setPen(Qt::white);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_caption, Qt::ElideRight, text.width()));
}

void TsuiForm::mousePressEvent(QMouseEvent* event) {
    // Presses below the bar go to the base class; the buttons are child widgets, so presses on
    // them never reach this.
    if (event->button() != Qt::LeftButton || event->position().y() >= titleBarHeight) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // The windowing system moves the window best where it can (it knows the screens' edges and
    // Wayland allows nothing else); elsewhere the window follows the pointer.
    QWindow* handle = window()->windowHandle();
    // startSystemMove returns false where the platform cannot move the window, so the manual drag
    // below takes over.
    if (handle != nullptr && handle->startSystemMove())
        return;
    m_dragging = true;
    m_dragPointerStart = event->globalPosition().toPoint();
    m_dragWindowStart = window()->pos();
}

void TsuiForm::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        // A pointer moved from (100, 50) to (130, 60) takes a window that started at (200, 100) to
        // (230, 110).
        window()->move(m_dragWindowStart + event->globalPosition().toPoint() - m_dragPointerStart);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TsuiForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void TsuiForm::showSystemMenu() {
    m_menu->popup(m_controlBox->mapToGlobal(QPoint(0, m_controlBox->height())));
}
