#include "StartedWindow.h"

#include <QAbstractButton>
#include <QTest>

#include "widgets/Controls.h"

StartedWindow::StartedWindow(const QString& directory, const std::optional<FormatSettings>& settings) {
    form = std::make_unique<TShutdown>(directory + u'/', presenter);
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

void typeInto(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    // keyClicks knows ASCII only; other letters go as key events that carry just their text.
    for (const QChar character : text) {
        if (character.unicode() < 0x80)
            QTest::keyClick(field, static_cast<char>(character.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
}
