#pragma once

// What the update run needs of the window that hosts it: the user's answer to the question
// whether the update is installed now.

#include <functional>

namespace kivo::update {

class IUpdateRunHost {
public:
    virtual ~IUpdateRunHost() = default;

    // Asks "An Update Is Available ..." (default No); `done` hears the answer later, on the GUI
    // thread. On Yes the host shows its window.
    virtual void AskInstall(std::function<void(bool install)> done) = 0;
};

} // namespace kivo::update
