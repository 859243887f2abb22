#pragma once

// Inside the host only. GUI-only entry points stop in debug builds when they
// are called from another thread: they create or change widgets.
#include <QCoreApplication>
#include <QThread>

#define MOLVI_ASSERT_GUI_THREAD()                                                                            \
    Q_ASSERT_X(!QCoreApplication::instance() ||                                                              \
                   QThread::currentThread() == QCoreApplication::instance()->thread(),                       \
               Q_FUNC_INFO, "called off the GUI thread")
