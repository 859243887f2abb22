/*
 * Moves a task to the heap, hands its address to a pool thread, and there turns exceptions it
 * throws into log warnings.
 */
#include "molviToolLib/pool.h"

#include "molviToolLib/log.h"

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

void runOnPool(QThreadPool *pool, std::function<void()> task) {
    auto *handed = new std::function<void()>(std::move(task));
    // Must come after the task is stored and before start, because a worker may run it at once.
    MOLVI_TSAN_RELEASE(handed);
    pool->start([handed] {
        MOLVI_TSAN_ACQUIRE(handed);
        // Owned outside the try, so the task is deleted on this thread after a normal return or a
        // logged exception.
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
