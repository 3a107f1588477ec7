#pragma once

#include "platform/Errors.h"
#include "platform/MessagePresenter.h"

#include <QString>

#include <exception>
#include <utility>

// The one guard through which every handler runs: whatever a handler throws ends that handler and is
// shown in the error box, and the event loop goes on. A cheap value; copy it into connections.
class Guard {
public:
    explicit Guard(MessagePresenter& presenter)
        : m_presenter(&presenter) {}

    template <class Handler> void run(Handler&& handler) const noexcept {
        try {
            std::forward<Handler>(handler)();
        } catch (const Exception& error) {
            report(error.message());
        } catch (const std::exception& error) {
            report(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            report(QStringLiteral("Unknown error"));
        }
    }

    // A callable for QObject::connect that runs the handler through the guard.
    template <class Handler> auto wrap(Handler handler) const {
        return [guard = *this, handler = std::move(handler)](auto&&...) { guard.run(handler); };
    }

    MessagePresenter& presenter() const { return *m_presenter; }

private:
    void report(const QString& message) const noexcept;

    MessagePresenter* m_presenter;
};
