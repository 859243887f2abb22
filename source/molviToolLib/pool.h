#pragma once

#include "molviToolLib/export.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>

class QThreadPool;

namespace molvi {

// Runs `task` on `pool` (fire and forget). Use this instead of
// QThreadPool::start for tasks that read what the caller set up: it also
// tells ThreadSanitizer about the hand-over, which it cannot see through
// Qt's own futex-based locks.
MOLVI_TOOL_EXPORT void runOnPool(QThreadPool *pool, std::function<void()> task);

namespace detail {
// Runs `call` on the GUI thread (the application's), through an event that is
// complete before it is posted, so ThreadSanitizer sees the hand-over that
// Qt's futex-based queue hides. Nothing happens without an application.
MOLVI_TOOL_EXPORT void deliverOnGuiThread(std::function<void()> call);
} // namespace detail

// The one way from a worker to a widget: runs `work` on `pool`, then calls
// `deliver` with its result on the GUI thread, and only if `receiver` (an
// object of the GUI thread) still lives then. The worker never reads the
// receiver, not even to ask whether it lives: the check happens on the GUI
// thread, where the receiver is deleted. `work` returning void delivers
// nothing but the call.
template <typename Work, typename Deliver>
void runThen(QThreadPool *pool, QObject *receiver, Work work, Deliver deliver) {
    using Result = std::invoke_result_t<Work &>;
    QPointer<QObject> alive(receiver);
    runOnPool(pool, [alive, work = std::move(work), deliver = std::move(deliver)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
            detail::deliverOnGuiThread([alive, deliver = std::move(deliver)]() mutable {
                if (alive)
                    deliver();
            });
        } else {
            auto result = std::make_shared<Result>(work());
            detail::deliverOnGuiThread([alive, result, deliver = std::move(deliver)]() mutable {
                if (alive)
                    deliver(std::move(*result));
            });
        }
    });
}

} // namespace molvi
