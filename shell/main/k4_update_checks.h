#pragma once

// The two update checks of the main window's clock: the propagation update (due three hours
// after the last one) and the program update (due two days after the last one), each in the
// settings record's mode (manual, automatic while online, automatic) and, with its ask flag,
// after a question. "No" puts the question off for another interval.

#include <QString>

#include <functional>
#include <optional>

namespace kivo::shell {

class TUpdateChecks {
public:
    using Confirm = std::function<bool(const QString& question)>;
    using Command = std::function<void()>;

    // Asks a yes/no question (the main window shows a message box).
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
    // The Propagation Update and Program Update commands.
    void setPropagationUpdateCommand(Command command) { propagationCommand_ = std::move(command); }
    void setProgramUpdateCommand(Command command) { programCommand_ = std::move(command); }

    // `now` is the present UTC time as a day count. The checks report no errors themselves:
    // a store that cannot keep the time of a "No" raises, the commands report their own.
    void CheckPropagationUpdate(int mode, bool ask, bool online, double now);
    void CheckProgramUpdate(int mode, bool ask, bool online, double now);

private:
    void run(int mode, bool ask, bool online, double now, double lastUpdate, double interval, const QString& question,
             void (*storeLastUpdate)(double), const Command& command);
    // Asks a question; nothing while another one waits for its answer.
    std::optional<bool> askOnce(const QString& question);

    Confirm confirm_;
    Command propagationCommand_;
    Command programCommand_;
    bool questionOpen_ = false;
};

} // namespace kivo::shell
