#include "platform/gui/program_end.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

#include <cstdio>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kivo {

void EndProgram(int code)
{
    // Objects deleted later (a window closed with delete-on-close) still run their destructors.
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A task still running on the pool (a check, a copy) completes, as the application's own
    // end would wait for it.
    QThreadPool::globalInstance()->waitForDone();
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // A sanitizer build still looks for leaks at the end, as its exit handler would have.
    __lsan_do_leak_check();
#endif
    ::_exit(code);
}

} // namespace kivo
