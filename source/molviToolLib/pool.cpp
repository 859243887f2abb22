/*
 * Passes closures between threads: runOnPool sends one to a worker, and deliverOnGuiThread sends
 * one to the application's thread as an event that Relay runs. Either way the closure sits behind
 * one heap address, which the sender releases before the hand-over and the receiver acquires
 * before the call. Without ThreadSanitizer these marks do nothing.
 */
#include "molviToolLib/pool.h"

#include "molviToolLib/log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

#include <memory>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#define MOLVI_TSAN_ACQUIRE(p) __tsan_acquire(p)
#define MOLVI_TSAN_RELEASE(p) __tsan_release(p)
#else
#define MOLVI_TSAN_ACQUIRE(p) static_cast<void>(p)
#define MOLVI_TSAN_RELEASE(p) static_cast<void>(p)
#endif

namespace molvi {

namespace {

class DeliveryEvent : public QEvent {
public:
    explicit DeliveryEvent(std::function<void()> call)
        : QEvent(kind())
        , m_call(std::move(call)) {}
    static Type kind() {
        static const int type = QEvent::registerEventType();
        return static_cast<Type>(type);
    }
    void run() { m_call(); }

private:
    std::function<void()> m_call;
};

// Lives on the application's thread and runs what workers deliver.
class Relay : public QObject {
public:
    bool event(QEvent *event) override {
        if (event->type() != DeliveryEvent::kind())
            return QObject::event(event);
        MOLVI_TSAN_ACQUIRE(event);
        static_cast<DeliveryEvent *>(event)->run();
        return true;
    }
};

// Made by whichever thread delivers first, then moved, because a posted event runs on the thread
// its receiver belongs to. Later calls ignore `app`.
Relay *relay(QCoreApplication *app) {
    static Relay *const one = [app] {
        auto *made = new Relay;
        made->moveToThread(app->thread());
        return made;
    }();
    return one;
}

} // namespace

namespace detail {

void deliverOnGuiThread(std::function<void()> call) {
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    auto *event = new DeliveryEvent(std::move(call));
    // Must precede postEvent: after it the queue owns the event and may already have run and
    // deleted it.
    MOLVI_TSAN_RELEASE(event);
    QCoreApplication::postEvent(relay(app), event);
}

} // namespace detail

void runOnPool(QThreadPool *pool, std::function<void()> task) {
    // On the heap so that both threads mark the same address; the worker's unique_ptr frees the
    // task even when it throws.
    auto *handed = new std::function<void()>(std::move(task));
    MOLVI_TSAN_RELEASE(handed);
    pool->start([handed] {
        MOLVI_TSAN_ACQUIRE(handed);
        std::unique_ptr<std::function<void()>> owned(handed);
        try {
            (*owned)();
        } catch (const std::exception &error) {
            // A task that escapes with an exception would end the process.
            log.warning(QStringLiteral("后台任务失败，错误信息：%1！").arg(QString::fromUtf8(error.what())));
        } catch (...) {
            log.warning(QStringLiteral("后台任务失败，错误信息：未知错误！"));
        }
    });
}

} // namespace molvi
