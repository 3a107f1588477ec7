#include "platform/Guard.h"

void Guard::report(const QString& message) const noexcept {
    try {
        m_presenter->showError(message);
    } catch (...) {
        // Nothing is left to show it with; the event loop must go on regardless.
    }
}
