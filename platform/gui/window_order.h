#pragma once

// Windows that belong to another window (tool windows, the manual) stay above it on the
// desktop: the window manager keeps a transient above its owner. It learns whose transient a
// window is when the window is mapped, and only if the owner is mapped by then; a window shown
// before its owner (restored while the program starts) would otherwise lie below the owner that
// is mapped after it.

class QWidget;

namespace kivo {

// Call after showing `window`, which belongs to `owner`: while `owner` is not on the desktop
// yet, `window` is mapped again (at its place and size) once `owner` is, so that the window
// manager takes it as the owner's transient. Nothing on a platform without a window manager.
void KeepAboveOwnerOnceMapped(QWidget* window, QWidget* owner);

} // namespace kivo
