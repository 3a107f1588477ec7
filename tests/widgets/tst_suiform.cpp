/*
 * Checks TsuiForm, a frame that takes over its parent window's title bar, by building a window as
 * the program does and testing its flags, geometry, buttons, painting, close and minimise routes,
 * translations and dragging. Each test builds its own Window, and all but the translation test
 * show it and wait for activation before looking. Buttons are found by object name and system-menu
 * actions by their exact text, so renaming either breaks these tests. The bar's 29-pixel height
 * appears as a literal throughout.
 */
#include "widgets/TsuiForm.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <memory>

namespace {

// The window's fixed size; tests use it to check that the frame fills the window and that the
// buttons sit at its right edge.
constexpr int windowWidth = 656;
constexpr int windowHeight = 378;

// The window as the program builds it: a frame filling it and a control filling the frame's client
// area, made after the frame.
struct Window {
    // The frame and the content are created as Qt children of this widget, so they are deleted
    // with it at the end of each test.
    QWidget window;
    TsuiForm* frame;
    QWidget* content;

    Window() {
        window.setWindowTitle(QStringLiteral("Tarnveil Client"));
        window.setFixedSize(windowWidth, windowHeight);
        frame = new TsuiForm(&window);
        frame->setObjectName(QStringLiteral("suiForm1"));
        content = new QWidget(frame);
        // Geometry is set once from the client rect; nothing here follows a later resize of the
        // frame.
        content->setGeometry(frame->clientRect());
        content->setAutoFillBackground(true);
        // Solid red lets barAndBorderDrawnAroundTheContent tell content pixels apart from border
        // and bar pixels.
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, Qt::red);
        content->setPalette(palette);
    }

    bool show() {
        window.show();
        window.activateWindow();
        // False when the window is not active within QTest's default wait; every caller wraps this
        // in QVERIFY.
        return QTest::qWaitForWindowActive(&window);
    }

    QAbstractButton* button(const char* name) const {
        // Searches the frame's children recursively and returns null when no button has that
        // object name.
        return frame->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
};

// The ways closeAndMinimise reaches closing or minimising; AltSpaceMinimise opens the system menu
// from the keyboard instead of the control box.
enum class Route { CloseButton, MinimiseButton, MenuClose, MenuMinimise, AltSpaceMinimise };

// Matches the whole text, mnemonic marker included ("&Close", not "Close"), returns the first
// match, or null when none matches.
QAction* menuAction(QMenu* menu, const QString& text) {
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// Needed before Route can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Route)

class TestSuiForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void takesOverTheWindow();
    void titleBarButtons();
    void captionRetitlesTheWindow();
    void barAndBorderDrawnAroundTheContent();
    void closeAndMinimise_data();
    void closeAndMinimise();
    void closingEndsTheProgram();
    void theTitleBarSpeaksTheDesktopLanguage_data();
    void theTitleBarSpeaksTheDesktopLanguage();
    void draggingTheBar_data();
    void draggingTheBar();
};

void TestSuiForm::takesOverTheWindow() {
    Window w;
    QVERIFY(w.show());
    const Qt::WindowFlags flags = w.window.windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    QCOMPARE(w.frame->geometry(), QRect(0, 0, windowWidth, windowHeight));
    // The client area is the frame below a 29-pixel bar: at 656 by 378 that is 656 by 349,
    // starting at y 29.
    QCOMPARE(w.frame->clientRect(), QRect(0, 29, windowWidth, windowHeight - 29));
    w.window.setFixedSize(500, 300);
    // A shown window's new size comes back from the windowing system.
    QTRY_COMPARE(w.frame->geometry(), QRect(0, 0, 500, 300));
    // After the resize the bar keeps its height: 300 - 29 = 271 rows of client area.
    QCOMPARE(w.frame->clientRect(), QRect(0, 29, 500, 271));
}

void TestSuiForm::titleBarButtons() {
    Window w;
    QVERIFY(w.show());
    QStringList names;
    int previousRight = 0;
    // The loop also checks that the order findChildren returns runs left to right.
    const QList<QAbstractButton*> buttons = w.frame->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        names.append(button->objectName());
        QCOMPARE(button->size(), QSize(19, 19));
        QVERIFY(button->isVisible());
        // Inside the bar, side by side from left to right, away from the Tab order.
        QVERIFY(button->y() >= 0 && button->geometry().bottom() < 29);
        // Strictly greater, so neighbouring buttons neither touch nor overlap.
        QVERIFY(button->x() > previousRight);
        previousRight = button->geometry().right();
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    // No maximise button: these three only, in this order.
    QCOMPARE(names, (QStringList{"suiControlBox", "suiClose", "suiMin"}));
    // Last button within 10 pixels of the right edge and first past the middle: the group sits at
    // the right end of the bar.
    QVERIFY(previousRight >= windowWidth - 10);
    QVERIFY(buttons.front()->x() > windowWidth / 2);
}

void TestSuiForm::captionRetitlesTheWindow() {
    Window w;
    QVERIFY(w.show());
    // The Caption property starts as the title the window had before the frame was built.
    QCOMPARE(w.frame->property("Caption").toString(), QStringLiteral("Tarnveil Client"));
    // The caption strip is grabbed before the change so that the later grab proves the bar was
    // repainted.
    const QImage before = w.frame->grab(QRect(0, 0, 300, 29)).toImage();

    // setProperty returns true only for a declared property, so this also proves Caption is one;
    // the accented letters check the text survives unchanged into the window title.
    QVERIFY(w.frame->setProperty("Caption", QStringLiteral("Távoli leállítás")));
    QCOMPARE(w.window.windowTitle(), QStringLiteral("Távoli leállítás"));
    QCOMPARE(w.frame->caption(), QStringLiteral("Távoli leállítás"));
    QVERIFY(w.frame->grab(QRect(0, 0, 300, 29)).toImage() != before);
}

void TestSuiForm::barAndBorderDrawnAroundTheContent() {
    Window w;
    QVERIFY(w.show());
    const QImage image = w.window.grab().toImage();
    // Exact black only; an anti-aliased or dark-grey border would fail.
    const auto isBlack = [&](int x, int y) { return image.pixelColor(x, y) == QColor(Qt::black); };

    // The border is drawn over the content's outer pixels, on all four sides.
    QVERIFY(isBlack(0, 0));
    QVERIFY(isBlack(200, 0));
    QVERIFY(isBlack(0, 200));
    QVERIFY(isBlack(windowWidth - 1, 200));
    QVERIFY(isBlack(200, windowHeight - 1));
    // One pixel in from the left and bottom edges is content red, so the border is one pixel wide
    // there.
    QCOMPARE(image.pixelColor(1, 200), QColor(Qt::red));
    QCOMPARE(image.pixelColor(200, windowHeight - 2), QColor(Qt::red));

    // The bar is dark blue down to its 29th row; the content starts right below it.
    for (int y : {1, 14, 28}) {
        const QColor bar = image.pixelColor(200, y);
        // Hue between 200 and 250 is blue, saturation above 100 rules out grey, value below 200
        // makes it dark; a failure prints the row and its colour.
        QVERIFY2(bar.hsvHue() >= 200 && bar.hsvHue() <= 250 && bar.hsvSaturation() > 100 && bar.value() < 200,
                 qPrintable(QStringLiteral("row %1 is %2").arg(y).arg(bar.name())));
    }
    // Row 29 is already content: no gap between bar and content.
    QCOMPARE(image.pixelColor(200, 29), QColor(Qt::red));
}

void TestSuiForm::closeAndMinimise_data() {
    QTest::addColumn<Route>("route");
    // closes: the window must end hidden; otherwise it must stay visible, minimised and not
    // maximised.
    QTest::addColumn<bool>("closes");
    QTest::newRow("close button") << Route::CloseButton << true;
    QTest::newRow("minimise button") << Route::MinimiseButton << false;
    QTest::newRow("control box menu: close") << Route::MenuClose << true;
    QTest::newRow("control box menu: minimise") << Route::MenuMinimise << false;
    QTest::newRow("Alt+Space menu: minimise") << Route::AltSpaceMinimise << false;
}

void TestSuiForm::closeAndMinimise() {
    QFETCH(Route, route);
    QFETCH(bool, closes);
    Window w;
    QVERIFY(w.show());
    // Fetched before acting so the same menu object is polled for visibility afterwards.
    QMenu* menu = w.frame->systemMenu();
    switch (route) {
    case Route::CloseButton:
        QTest::mouseClick(w.button("suiClose"), Qt::LeftButton);
        break;
    case Route::MinimiseButton:
        QTest::mouseClick(w.button("suiMin"), Qt::LeftButton);
        break;
    case Route::MenuClose:
    case Route::MenuMinimise:
    case Route::AltSpaceMinimise:
        if (route == Route::AltSpaceMinimise)
            QTest::keyClick(&w.window, Qt::Key_Space, Qt::AltModifier);
        else
            QTest::mouseClick(w.button("suiControlBox"), Qt::LeftButton);
        // Polled because the menu may appear only after queued events are processed.
        QTRY_VERIFY(menu->isVisible());
        QAction* action =
            menuAction(menu, route == Route::MenuClose ? QStringLiteral("&Close") : QStringLiteral("Mi&nimize"));
        QVERIFY(action != nullptr);
        // Triggers the action directly rather than clicking inside the popup.
        action->trigger();
        break;
    }

    if (closes) {
        QVERIFY(!w.window.isVisible());
    } else {
        QVERIFY(w.window.isVisible());
        QVERIFY(w.window.windowState().testFlag(Qt::WindowMinimized));
        QVERIFY(!w.window.windowState().testFlag(Qt::WindowMaximized));
    }
}

void TestSuiForm::closingEndsTheProgram() {
    Window w;
    QVERIFY(w.show());
    // The click is queued so that it runs inside exec below; with the button as context, the
    // lambda is dropped if the button is gone before the timer fires.
    QTimer::singleShot(0, w.button("suiClose"), [&w] { QTest::mouseClick(w.button("suiClose"), Qt::LeftButton); });
    // The event loop ends only when the program does: a close button that failed would keep it running
    // until the test's time limit.
    QCOMPARE(QApplication::exec(), 0);
}

void TestSuiForm::theTitleBarSpeaksTheDesktopLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<QStringList>("buttons"); // control box, close, minimise: name and tooltip
    QTest::newRow("Hungarian") << "hu" << QStringList{"&Kis méret", "&Bezárás"}
                               << QStringList{"Menü", "Bezárás", "Kis méret"};
    QTest::newRow("German") << "de" << QStringList{"M&inimieren", "Schl&ießen"}
                            << QStringList{"Menü", "Schließen", "Minimieren"};
    // Qt has no Greek catalogue: its English words.
    QTest::newRow("Greek") << "el" << QStringList{"Mi&nimize", "&Close"} << QStringList{"Menu", "Close", "Minimize"};
}

void TestSuiForm::theTitleBarSpeaksTheDesktopLanguage() {
    QFETCH(QString, language);
    QFETCH(QStringList, menu);
    QFETCH(QStringList, buttons);
    // Separators are skipped so that only the two command texts are compared.
    const auto menuTexts = [](const Window& w) {
        QStringList texts;
        for (const QAction* action : w.frame->systemMenu()->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        return texts;
    };
    // Returns, in control box, close, minimise order, either each tooltip or each accessible name,
    // with an empty string where a button has no accessible interface.
    const auto buttonTexts = [](const Window& w, bool tooltips) {
        QStringList texts;
        for (const char* name : {"suiControlBox", "suiClose", "suiMin"}) {
            QAbstractButton* button = w.button(name);
            if (tooltips) {
                texts << button->toolTip();
                continue;
            }
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            texts << (accessible ? accessible->text(QAccessible::Name) : QString());
        }
        return texts;
    };
    // Expected whenever no catalogue is installed, including throughout the Greek row.
    const QStringList english{"Mi&nimize", "&Close"};
    const QStringList englishButtons{"Menu", "Close", "Minimize"};

    // As the program starts: Qt's catalogue of the desktop's language installed before the window is built.
    auto translator = std::make_unique<QTranslator>();
    // Looks for Qt's own "qt_" catalogue of the locale in Qt's translations directory.
    const bool catalogue = translator->load(QLocale(language), QStringLiteral("qt"), QStringLiteral("_"),
                                            QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The rows assume Qt ships Hungarian and German catalogues and no Greek one; a Qt installation
    // that differs fails here.
    QCOMPARE(catalogue, language != QLatin1String("el"));
    if (catalogue)
        QVERIFY(QCoreApplication::installTranslator(translator.get()));
    {
        // The scope destroys this window before the translator is removed, so only the second
        // window sees the change.
        Window w;
        QCOMPARE(menuTexts(w), menu);
        QCOMPARE(buttonTexts(w, false), buttons);
        QCOMPARE(buttonTexts(w, true), buttons);
    }
    // A window built before the catalogue follows it when it comes and goes.
    QCoreApplication::removeTranslator(translator.get());
    // Built with no translator installed, so its texts start in English.
    Window w;
    QCOMPARE(menuTexts(w), english);
    // For Greek nothing is installed, so the menu expected below is already English and the
    // comparison passes at once.
    if (catalogue)
        QVERIFY(QCoreApplication::installTranslator(translator.get()));
    // Qt posts the change to each window.
    QTRY_COMPARE(menuTexts(w), menu);
    // Compared without waiting: once the menu has changed, the buttons must have changed too.
    QCOMPARE(buttonTexts(w, false), buttons);
    QCoreApplication::removeTranslator(translator.get());
    // Removing the catalogue sends another change, which must bring every text back to English.
    QTRY_COMPARE(menuTexts(w), english);
    QCOMPARE(buttonTexts(w, false), englishButtons);
    QCOMPARE(buttonTexts(w, true), englishButtons);
}

void TestSuiForm::draggingTheBar_data() {
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<QPoint>("expectedShift");
    // A press on the caption or on the bar's last row (y 28) moves the window by the drag of 30 by
    // 20; a press on row 29, the first below the bar, moves nothing.
    QTest::newRow("on the caption") << QPoint(60, 10) << QPoint(30, 20);
    QTest::newRow("on the bar's last row") << QPoint(300, 28) << QPoint(30, 20);
    QTest::newRow("below the bar") << QPoint(60, 29) << QPoint(0, 0);
}

void TestSuiForm::draggingTheBar() {
    // Only on the offscreen platform does the window's position follow the synthetic mouse events.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("Where the windowing system moves the window itself, no test can follow the move.");
    QFETCH(QPoint, pressAt);
    Window w;
    w.content->hide(); // the frame itself, not the content, should see the press below the bar
    QVERIFY(w.show());
    // Compared against the position after the drag to get the shift.
    const QPoint start = w.window.pos();

    QTest::mousePress(w.frame, Qt::LeftButton, {}, pressAt);
    QTest::mouseMove(w.frame, pressAt + QPoint(30, 20));
    QTest::mouseRelease(w.frame, Qt::LeftButton, {}, pressAt + QPoint(30, 20));

    // QTEST compares the shift with the row's expectedShift column.
    QTEST(w.window.pos() - start, "expectedShift");
}

QTEST_MAIN(TestSuiForm)
#include "tst_suiform.moc"
