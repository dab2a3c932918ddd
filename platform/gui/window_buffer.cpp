#include "platform/gui/window_buffer.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPaintDevice>
#include <QPointer>
#include <QWidget>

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

// Waits, on the application, for the first paint of a widget of the window: by then the
// window's buffer has its size for this paint, and nothing of it is drawn yet.
class BufferPrefault : public QObject {
public:
    explicit BufferPrefault(QWidget* window)
        : QObject(window)
        , window_(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || done_ || !watched->isWidgetType())
            return false;
        const auto* widget = static_cast<QWidget*>(watched);
        if (!window_ || widget->window() != window_)
            return false;
        done_ = true;
        QCoreApplication::instance()->removeEventFilter(this);
        if (QBackingStore* store = window_->backingStore()) {
            QPaintDevice* device = store->paintDevice();
            if (device && device->devType() == QInternal::Image) {
                auto* image = static_cast<QImage*>(device);
                // bits() of a shared image would detach it: the buffer is only asked for.
                PrefaultForWriting(const_cast<uchar*>(image->constBits()), image->sizeInBytes());
            }
        }
        deleteLater();
        return false;
    }

private:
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
