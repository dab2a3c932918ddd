#include "platform/gui/window_buffer.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPaintDevice>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace kivo {

bool PrefaultForWriting(void* data, long long bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (!data || bytes <= 0)
        return false;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + static_cast<std::uintptr_t>(bytes) + page - 1) & ~(page - 1);
    // The pages around the buffer that share its first and last page are the process's own
    // memory as well: populating leaves their contents as they are.
    return ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0;
#else
    (void)data;
    (void)bytes;
    return false;
#endif
}

namespace {

// Waits, on the application, for the event that starts the window's first paint: the first
// exposure of its native window, or the first update request of the window. The buffer is then
// given the window's size (as the paint is about to give it) and mapped, before anything of it
// is drawn, the window's background included.
class BufferPrefault : public QObject {
public:
    explicit BufferPrefault(QWidget* window)
        : QObject(window)
        , window_(window)
    {
        setObjectName(QStringLiteral("kivoBufferPrefault"));
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose && event->type() != QEvent::UpdateRequest)
            return false;
        if (done_ || !window_ || (watched != window_ && watched != window_->windowHandle()))
            return false;
        done_ = true;
        QCoreApplication::instance()->removeEventFilter(this);
        prefault();
        deleteLater();
        return false;
    }

private:
    void prefault()
    {
        QBackingStore* store = window_->backingStore();
        if (!store || window_->size().isEmpty())
            return;
        if (store->size() != window_->size())
            store->resize(window_->size());
        QPaintDevice* device = store->paintDevice();
        if (!device || device->devType() != QInternal::Image)
            return;
        const auto* image = static_cast<const QImage*>(device);
        // constBits(): bits() of a shared image would copy it.
        PrefaultForWriting(const_cast<uchar*>(image->constBits()), image->sizeInBytes());
    }

    QPointer<QWidget> window_;
    bool done_ = false;
};

} // namespace

void PrefaultBufferAtFirstPaint(QWidget* window)
{
    if (window && QCoreApplication::instance())
        new BufferPrefault(window->window());
}

} // namespace kivo
