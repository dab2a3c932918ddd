#pragma once

// Reporting to the activity log, without any window.
//
// Code anywhere reports an error (with a short label of the place that caught it) or a trace
// text. The reports go to the one sink that is registered (the log window while it exists);
// while none is registered they are dropped. The sink is called on its own thread: a report
// made there reaches it at once, a report from another thread is handed over and reaches it
// in the order that thread made its reports.

#include "platform/rtl/kivo_exceptions.h"

#include <QString>

#include <exception>
#include <functional>

class QObject;

namespace kivo {

// Reports an error with the label of the place that caught it.
void LogError(const std::exception& error, const QString& text);
// Reports a trace line.
void LogText(const QString& text);
// Whether a sink is registered, so that a report made now is kept. A trace text that takes
// work to make (one for every reply of a receiver) need not be made while this is false.
bool LogListening();

// What receives the reports: an error's class and message (null for a trace text) and the
// text.
using LogSink = std::function<void(const ErrorDescription* error, const QString& text)>;

// Makes `sink` the one sink, called on the thread of `owner` (in place of any earlier one).
// Reports still on their way to an earlier sink are dropped.
void SetLogSink(const QObject* owner, LogSink sink);
// Removes the sink `owner` registered; nothing when another owner's sink is the current one.
// Once this returns the sink is not called again (a call in progress on another thread is
// waited for). Call it before `owner` is destroyed.
void RemoveLogSink(const QObject* owner);

} // namespace kivo
