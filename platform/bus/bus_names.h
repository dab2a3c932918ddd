#pragma once

// The suite's programs on the session bus: who owns which name, and where its objects and
// interfaces are. A program that others reach owns its well-known name while it runs; the
// bus starts it on the first call when its activation file is installed.

namespace kivo::bus {

// The data support wizard kivo4dsi. Request(Code, iValue, sValue): code 800 makes the caller
// (the sender of the call) the one to tell when the wizard closes, which it does by calling
// DatabaseCreated() on the caller's main-window object. Release() says the caller needs the
// wizard no longer, and so does a caller that leaves the bus; the wizard then ends.
inline constexpr char kDataWizardService[] = "org.kivo4.DSI";
inline constexpr char kDataWizardPath[] = "/K4DSI90";
inline constexpr char kDataWizardInterface[] = "org.kivo4.IK4DSI90";
inline constexpr int kDataWizardRequestCaller = 800;

// The program updater kivo4update owns this name while it runs.
inline constexpr char kUpdaterService[] = "org.kivo4.Update";

// The main program's window, reached at the main program's connection.
inline constexpr char kMainWindowPath[] = "/KIVO4MF";
inline constexpr char kMainWindowInterface[] = "org.kivo4.KIVO4MF";

} // namespace kivo::bus
