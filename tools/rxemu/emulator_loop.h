#pragma once

// The emulator's I/O loop: read what the host wrote to the pseudo-terminal, hand it to the
// receiver model, write the model's answer back. The loop is the same for every receiver.

#include "tools/rxemu/receiver_model.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <random>

namespace kivo::rxemu {

enum class Behaviour {
    Normal,  // answers as the receiver would
    Silent,  // reads everything, answers nothing (a receiver that is off or not connected)
    Garbage, // answers every reply with random bytes of random length
};

// Turns the model's answers into what the chosen behaviour sends.
class AnswerFilter {
public:
    explicit AnswerFilter(Behaviour behaviour, std::uint32_t seed = 1);
    QByteArray apply(const QByteArray& answer);

private:
    Behaviour behaviour_;
    std::mt19937 random_;
};

class EmulatorLoop {
public:
    // `recordFile`: when not empty every byte the host wrote is appended to it.
    EmulatorLoop(int masterFd, ReceiverModel& model, Behaviour behaviour, std::uint32_t seed = 1,
                 const QString& recordFile = QString());

    // Runs until `stop` becomes true (checked at least every 100 ms); returns 0, or 1 after a
    // read or write error on the pseudo-terminal.
    int run(const std::atomic<bool>& stop);

    // One round: waits up to `timeoutMs` for host bytes and answers them; false on an error.
    bool step(int timeoutMs);

private:
    bool writeAll(const QByteArray& bytes);

    int fd_;
    ReceiverModel& model_;
    AnswerFilter filter_;
    QString recordFile_;
};

} // namespace kivo::rxemu
