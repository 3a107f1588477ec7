#pragma once

#include <QPoint>
#include <QWidget>

class QMenu;
class SkinBorder;
class SkinTitleButton;

// The skin frame: the only direct child of its window, filling it. It takes the system title bar's
// place with a dark blue bar of its own across the top titleBarHeight pixels (the caption, then a
// control box, close and minimise button at the right end; no maximise) and a 1-pixel black border
// around the window. The window's controls go below the bar, in clientRect().
class TsuiForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    static constexpr int titleBarHeight = 29;

    // Makes the window frameless (keeping its minimise and system menu hints) and fills it from now on.
    // The caption starts as the window's title.
    explicit TsuiForm(QWidget* window);

    QString caption() const { return m_caption; }
    // Sets the bar's text and the window's title together.
    void setCaption(const QString& caption);

    // Where the window's own controls go: the whole width, below the bar. The border is drawn over
    // their outer pixels.
    QRect clientRect() const { return {0, titleBarHeight, width(), height() - titleBarHeight}; }

    // The window's menu (minimise, close), opened by the control box and by Alt+Space. Like the title bar
    // buttons' names and tooltips, it stands for the windowing system's own and speaks the desktop's language:
    // Qt's translations of its window words where the installed translators have them, English otherwise.
    QMenu* systemMenu() const { return m_menu; }

    // The caption's face: "Tahoma" where installed, else "DejaVu Sans", else the default face.
    static QFont captionFont();

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showSystemMenu();
    void placeButtons();
    void retranslate();

    QString m_caption;
    SkinTitleButton* m_controlBox = nullptr;
    SkinTitleButton* m_close = nullptr;
    SkinTitleButton* m_minimise = nullptr;
    SkinBorder* m_border = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_minimiseAction = nullptr;
    QAction* m_closeAction = nullptr;
    // Moving by hand, where the windowing system cannot move the window itself: the pointer's and
    // the window's global positions when the drag began.
    bool m_dragging = false;
    QPoint m_dragPointerStart;
    QPoint m_dragWindowStart;
};
