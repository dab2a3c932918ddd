#pragma once

// The drawing buffer of a top-level window, made resident in one step before the window's first
// paint.
//
// A window's first paint writes every pixel of a buffer the system has only just handed out,
// and each page of it is then mapped by a fault of its own (a 1024 x 700 window: some 700 faults,
// each a trip through the kernel, and on a virtual machine through the hypervisor too). One
// request to the kernel maps them all at once: the same pages, the same pixels, a fraction of
// the cost.

class QWidget;

namespace kivo {

// Makes the drawing buffer of `window`'s top-level window resident when its first paint from now
// on starts, before anything is drawn (once; nothing when the buffer is not in the process's
// memory, or the system cannot).
void PrefaultBufferAtFirstPaint(QWidget* window);

// Makes the memory of [data, data + bytes) resident and writable in one request; whether the
// system did it.
bool PrefaultForWriting(void* data, long long bytes);

} // namespace kivo
