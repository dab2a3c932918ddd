#pragma once

// The main window's commands that the tool windows place theirs beside or follow.

class QAction;

namespace kivo::shell {

class TMainCommands {
public:
    virtual QAction* acRadio1() const = 0;
    virtual QAction* acRadio2() const = 0;
    virtual QAction* acRecorder() const = 0;
    virtual QAction* acRecordNow() const = 0;
    virtual QAction* acErrorLog() const = 0;     // "Log Program Activities"
    virtual QAction* acErrorLogSend() const = 0; // "Send Activity Log"
    virtual QAction* acPropReport() const = 0;   // View "Propagation" (the report)

protected:
    ~TMainCommands() = default;
};

} // namespace kivo::shell
