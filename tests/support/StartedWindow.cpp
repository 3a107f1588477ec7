#include "StartedWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "widgets/Controls.h"

StartedWindow::StartedWindow(const QString& directory, const std::optional<FormatSettings>& settings,
                             const Clock& clock) {
    form = std::make_unique<TShutdown>(directory + u'/', presenter, clock);
    if (settings)
        form->setFormatSettings(*settings);
    form->show();
    // Once the start-up restore has run, what a test types stays.
    started =
        QTest::qWaitForWindowExposed(form.get()) && QTest::qWaitFor([this] { return !form->OnStart->enabled(); }, 5000);
}

void StartedWindow::press(QAbstractButton* button) const {
    form->Valasztas->setCurrentWidget(button->parentWidget());
    QTest::mouseClick(button, Qt::LeftButton);
}

bool clickInto(QWidget* field) {
    QWidget* window = field->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    // Outermost page first: each click shows the page that holds the next one.
    QList<std::pair<QTabWidget*, int>> tabs;
    for (QWidget* page = field; page && page != window; page = page->parentWidget()) {
        for (QWidget* ancestor = page->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            if (auto* pages = qobject_cast<QTabWidget*>(ancestor)) {
                if (const int index = pages->indexOf(page); index >= 0)
                    tabs.prepend({pages, index});
                break;
            }
        }
    }
    for (const auto& [pages, index] : tabs)
        QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(index).center());
    // The click lands on whatever is drawn in the field's middle (a combo box's or spin edit's editor).
    const QPoint middle = field->rect().center();
    QWidget* target = field->childAt(middle);
    if (!target)
        target = field;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(field, middle));
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == field || field->isAncestorOf(focus) || focus->isAncestorOf(field));
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void typeKeys(const QString& text) {
    // keyClicks knows ASCII only; other letters go as key events that carry just their text.
    for (const QChar character : text) {
        QWidget* focus = QApplication::focusWidget();
        if (character.unicode() < 0x80)
            QTest::keyClick(focus, static_cast<char>(character.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
}

bool typeInto(QWidget* field, const QString& text) {
    if (!clickInto(field))
        return false;
    pressKey(Qt::Key_A, Qt::ControlModifier);
    pressKey(Qt::Key_Delete);
    typeKeys(text);
    return true;
}
