#include "platform/gui/window_buffer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

std::uintptr_t pageSize()
{
    return static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
}

// How many of the pages of [data, data + bytes) are resident, and how many there are.
std::pair<int, int> residentPages(const void* data, long long bytes)
{
    const std::uintptr_t page = pageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + static_cast<std::uintptr_t>(bytes) + page - 1) & ~(page - 1);
    std::vector<unsigned char> flags((end - start) / page);
    if (::mincore(reinterpret_cast<void*>(start), end - start, flags.data()) != 0)
        return {-1, static_cast<int>(flags.size())};
    int resident = 0;
    for (unsigned char f : flags)
        resident += f & 1;
    return {resident, static_cast<int>(flags.size())};
}

// Fresh anonymous memory: none of its pages is resident before it is written.
struct FreshMapping {
    explicit FreshMapping(std::size_t pages)
        : bytes(pages * pageSize())
        , data(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
    }
    ~FreshMapping()
    {
        if (data != MAP_FAILED)
            ::munmap(data, bytes);
    }
    std::size_t bytes;
    void* data;
};

// A widget that draws nothing itself, so that at its first paint its window's buffer holds only
// what was done to it before.
class ProbeWidget : public QWidget {
public:
    ProbeWidget()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    std::pair<int, int> atFirstPaint{-1, 0};
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (paints++ > 0)
            return;
        if (QBackingStore* store = backingStore(); store && store->paintDevice()->devType() == QInternal::Image) {
            const auto* image = static_cast<const QImage*>(store->paintDevice());
            atFirstPaint = residentPages(image->constBits(), image->sizeInBytes());
        }
    }
};

} // namespace

TEST(PrefaultForWriting, MapsEveryPageOfARangeAndKeepsWhatItHolds)
{
    struct Case {
        const char* name;
        std::size_t offset;   // of the range in the mapping, in bytes
        std::size_t length;   // of the range, in bytes (0: to the end of the mapping)
    };
    const std::uintptr_t page = pageSize();
    const Case cases[] = {
        {"whole pages", 0, 0},
        {"starting and ending inside a page", 100, 5 * page + 17},
        {"one byte", page + 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshMapping mapping(8);
        ASSERT_NE(mapping.data, MAP_FAILED);
        auto* bytes = static_cast<unsigned char*>(mapping.data);
        const std::size_t length = c.length ? c.length : mapping.bytes - c.offset;
        ASSERT_EQ(residentPages(bytes + c.offset, static_cast<long long>(length)).first, 0);
        // A byte written before stays.
        bytes[c.offset] = 0x5A;
        ASSERT_TRUE(kivo::PrefaultForWriting(bytes + c.offset, static_cast<long long>(length)));
        const auto [resident, pages] = residentPages(bytes + c.offset, static_cast<long long>(length));
        EXPECT_EQ(resident, pages);
        EXPECT_EQ(bytes[c.offset], 0x5A);
        if (c.offset + length < mapping.bytes) {
            EXPECT_EQ(bytes[c.offset + length], 0);
        }
    }
}

TEST(PrefaultForWriting, RefusesNothingToMap)
{
    char one = 0;
    EXPECT_FALSE(kivo::PrefaultForWriting(nullptr, 4096));
    EXPECT_FALSE(kivo::PrefaultForWriting(&one, 0));
    EXPECT_FALSE(kivo::PrefaultForWriting(&one, -1));
}

TEST(PrefaultBufferAtFirstPaint, TheWindowsBufferIsResidentBeforeAnythingIsDrawn)
{
    // Large enough that the buffer is a mapping of its own, fresh from the system.
    QWidget window;
    window.resize(1200, 900);
    auto* probe = new ProbeWidget;
    probe->setParent(&window);
    probe->setGeometry(window.rect());
    const int childrenBefore = static_cast<int>(window.children().size());
    kivo::PrefaultBufferAtFirstPaint(probe);
    window.show();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (probe->paints == 0 && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_GT(probe->paints, 0);
    const auto [resident, pages] = probe->atFirstPaint;
    ASSERT_GT(pages, 0) << "the window draws into an image";
    EXPECT_EQ(resident, pages);
    // The helper goes once it has done its work; later paints are the toolkit's alone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.children().size(), childrenBefore);
    probe->update();
    while (probe->paints < 2 && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(probe->paints, 2);
}

namespace {

// A window with text, a frame and a background, shown and painted once; its buffer's pixels.
QImage paintedBuffer(bool prefault)
{
    QWidget window;
    window.resize(900, 700);
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("KIVO 4\nDCOM NOT Active"));
    label->setFrameStyle(QFrame::Panel | QFrame::Raised);
    layout->addWidget(label);
    window.setStyleSheet(QStringLiteral("QWidget { background: #6e7b8b; }"));
    if (prefault)
        kivo::PrefaultBufferAtFirstPaint(&window);
    window.show();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    QImage pixels;
    while (std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QBackingStore* store = window.backingStore();
        if (store && store->size() == window.size() && store->paintDevice()->devType() == QInternal::Image && label->isVisible()) {
            pixels = static_cast<const QImage*>(store->paintDevice())->copy();
            if (pixels.pixel(5, 5) == QColor(0x6e, 0x7b, 0x8b).rgb())
                break;
        }
    }
    return pixels;
}

} // namespace

TEST(PrefaultBufferAtFirstPaint, TheWindowLooksAsWithoutIt)
{
    const QImage plain = paintedBuffer(false);
    const QImage prefaulted = paintedBuffer(true);
    ASSERT_FALSE(plain.isNull());
    ASSERT_EQ(prefaulted.size(), plain.size());
    EXPECT_TRUE(prefaulted == plain);
}
