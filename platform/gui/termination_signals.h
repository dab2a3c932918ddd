#pragma once

// SIGTERM and SIGINT (a log-out, a service manager, another program asking a program to end)
// handled on the GUI thread: the signal handler only writes a byte to a socket pair, and the
// event loop then runs the program's own way of ending (its Exit, with its saves).

#include <QObject>

#include <functional>

namespace kivo {

// Runs `end` on the thread of `context` for each SIGTERM or SIGINT from now on (while
// `context` lives). False when the socket pair cannot be made: the signals then keep their
// default action.
bool OnTerminationSignals(QObject* context, std::function<void()> end);

} // namespace kivo
