// The floor of the start-up benchmark: the least a Qt Widgets program of the client's size does to start. A
// fixed 656 x 378 window with five tab pages, each with a label and a button, shown; it ends at its first idle
// after its first paint. Whatever the client spends beyond this is the client's own.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Ends the event loop at its first idle after the watched widget's first paint.
class QuitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(656, 378);
    auto* tabs = new QTabWidget(&window);
    tabs->setGeometry(0, 0, 656, 378);
    for (int page = 1; page <= 5; ++page) {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(QStringLiteral("Page %1").arg(page)));
        layout->addWidget(new QPushButton(QStringLiteral("Button %1").arg(page)));
        tabs->addTab(content, QStringLiteral("Page %1").arg(page));
    }
    QuitAfterFirstPaint quitter;
    window.installEventFilter(&quitter);
    window.show();
    return QApplication::exec();
}
