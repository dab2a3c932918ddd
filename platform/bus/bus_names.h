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

// The network companion kivo4net. GetProp() -> (Flux, AverageFlux, KIndex), three int32: the
// solar flux, its 90-day mean and the planetary K index it holds; 0 before it has read any
// report, and -999 for a value its bulletins did not give. UpdateProp() -> Success (bool): runs
// a whole update (downloads, and the clock when that is set) and answers when it has ended,
// which can take minutes; true when every bulletin was fetched. Request(iis) is reserved.
// A companion the user started announces each successful update with the signal
// KIVONETMessage1(int code, int packed): code 700, packed = Flux + 1000 * AverageFlux +
// 1000000 * KIndex; listeners read the values with GetProp, never from `packed`.
inline constexpr char kNetCompanionService[] = "org.kivo4.Net";
inline constexpr char kNetCompanionPath[] = "/K4Net90";
inline constexpr char kNetCompanionInterface[] = "org.kivo4.IK4Net90";
inline constexpr char kNetCompanionUpdatedSignal[] = "KIVONETMessage1";
inline constexpr int kNetCompanionUpdatedCode = 700;
// The companion's window, on the same connection: Raise() brings it to the front (a second
// start of the companion asks the running one so, and ends); Close() ends the companion as
// its Exit command does, with the saves.
inline constexpr char kNetCompanionWindowPath[] = "/frmKivoNet";
inline constexpr char kNetCompanionWindowInterface[] = "org.kivo4.frmKivoNet";

// The program updater kivo4update owns this name while it runs (a second updater finds it
// taken and ends). Its object K4Update answers Request(int, int, string) and does nothing.
inline constexpr char kUpdaterService[] = "org.kivo4.Update";
inline constexpr char kUpdaterPath[] = "/K4Update";
inline constexpr char kUpdaterInterface[] = "org.kivo4.IK4Update90";

// The main program kivo4 owns this name while it runs. Its window's object answers Close()
// (the program updater asks so before it replaces the suite's files): the window closes as
// the user's close would, so its close query may refuse; the name leaves the bus when the
// program has ended.
inline constexpr char kMainProgramService[] = "org.kivo4.Kivo4";
// The main program's window, reached at the main program's connection.
inline constexpr char kMainWindowPath[] = "/KIVO4MF";
inline constexpr char kMainWindowInterface[] = "org.kivo4.KIVO4MF";

} // namespace kivo::bus
