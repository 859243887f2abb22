// Handing a worker's result back to an object of the GUI thread.
#include "molviToolLib/pool.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

using namespace molvi;

// Covers runThen: the work runs on a thread of the pool passed in, and its result reaches the
// second callable on the receiver's thread. Here that is the test's own thread, so delivery needs
// its event loop to run. One test keeps the receiver alive, the other deletes it while the work is
// blocked, with and without a return value.
class PoolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deliversOnTheReceiversThread() {
        QThreadPool pool;
        QObject receiver;
        QThread *workerThread = nullptr;
        QThread *deliveredOn = nullptr;
        int delivered = 0;
        runThen(
            &pool, &receiver,
            [&workerThread] {
                workerThread = QThread::currentThread();
                return 42;
            },
            [&](int value) {
                deliveredOn = QThread::currentThread();
                delivered = value;
            });
        // QTRY_COMPARE runs the event loop between its tries. A blocking wait on this thread would
        // keep the delivery from ever running.
        QTRY_COMPARE(delivered, 42);
        QCOMPARE(deliveredOn, QThread::currentThread());
        QVERIFY(workerThread != QThread::currentThread());
    }

    // A receiver deleted while its work runs gets nothing, and nothing of it
    // is read afterwards (the sanitizer builds would see a use after free).
    void receiverDeletedWhileWorking_data() {
        QTest::addColumn<bool>("returnsValue");
        QTest::newRow("result") << true;
        QTest::newRow("void") << false;
    }
    void receiverDeletedWhileWorking() {
        QFETCH(bool, returnsValue);
        QThreadPool pool;
        QSemaphore started, release;
        std::atomic<bool> workDone{false};
        bool delivered = false;
        auto *receiver = new QObject;
        if (returnsValue)
            runThen(
                &pool, receiver,
                [&] {
                    started.release();
                    release.acquire();
                    workDone = true;
                    return QString("done");
                },
                [&delivered, receiver](const QString &) { delivered = receiver->objectName().isEmpty(); });
        else
            runThen(
                &pool, receiver,
                [&] {
                    started.release();
                    release.acquire();
                    workDone = true;
                },
                [&delivered, receiver] { delivered = receiver->objectName().isEmpty(); });
        // Holds the delete back until the work is running and about to block on release, so the
        // receiver dies in the middle of the work and not before it.
        started.acquire();
        delete receiver;
        release.release();
        QTRY_VERIFY(workDone.load());
        // workDone is set inside the work, before the worker has finished handing over. Waiting
        // for the pool closes that gap, so the event processing below cannot come too early.
        pool.waitForDone();
        // The queued delivery has come and gone.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!delivered);
    }
};

QTEST_GUILESS_MAIN(PoolTest)
#include "test_pool.moc"
