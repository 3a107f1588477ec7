// The client as the start-up benchmark runs it: the program's own start (runClient, what main() runs), ended at
// its first idle once the window has been painted and its start-up restore has run.
#include "shell/ClientMain.h"
#include "shell/Main.h"
#include "widgets/Controls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

class QuitWhenStarted : public QObject {
public:
    explicit QuitWhenStarted(TShutdown& window)
        : QObject(&window) {
        window.installEventFilter(this);
        // Connected after the window's own handler, so the restore has finished when this runs.
        connect(window.OnStart, &TTimer::OnTimer, this, [this] {
            m_restored = true;
            quitWhenDone();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            quitWhenDone();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void quitWhenDone() {
        if (m_painted && m_restored && !m_quitting) {
            m_quitting = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    }

    bool m_painted = false;
    bool m_restored = false;
    bool m_quitting = false;
};

} // namespace

int main(int /*argc*/, char* argv[]) {
    return runClient(argv, [](TShutdown& window) { new QuitWhenStarted(window); });
}
