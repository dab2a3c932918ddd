#pragma once

// The end of a windowed program once its own objects are gone.
//
// What is left when main() returns is the toolkit's and the libraries' teardown: freeing the
// application object's windows, styles, fonts and caches, and the libraries' exit handlers, all
// memory and handles the system takes back with the process anyway. EndProgram finishes what
// could still be pending and ends the process without that teardown.

namespace kivo {

// Finishes what is pending (objects waiting for their deferred deletion, the tasks of the global
// thread pool, the C streams' buffers) and ends the process with `code`, without running the
// exit handlers. Called last in main(), once every object of the program that saves or closes
// something is destroyed.
[[noreturn]] void EndProgram(int code);

} // namespace kivo
