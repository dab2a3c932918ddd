#pragma once

// All the main window offers the windows it hosts, for the commands that install a window in
// it; a window or a step that needs less takes the one interface it uses.

#include "shell/host/document_windows.h"
#include "shell/host/main_commands.h"
#include "shell/host/main_events.h"
#include "shell/host/program_values.h"
#include "shell/host/propagation_routing.h"
#include "shell/host/radio_routing.h"
#include "shell/host/tool_windows.h"

namespace kivo::shell {

class TMainHost : public TToolWindows,
                  public TMainEvents,
                  public TProgramValues,
                  public TPropagationRouting,
                  public TRadioRouting,
                  public TDocumentWindows,
                  public TMainCommands {
public:
    // The main window of the process, or null while there is none.
    static TMainHost* current() { return current_; }

protected:
    ~TMainHost() = default;
    static void setCurrent(TMainHost* host) { current_ = host; }

private:
    inline static TMainHost* current_ = nullptr;
};

} // namespace kivo::shell
