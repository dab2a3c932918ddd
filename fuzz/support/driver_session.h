#pragma once

// A receiver driver's protocol object on a clock that moves only when told, with no host
// attached (what it writes is dropped): the replies of the fuzz input go in as the host's port
// hands them on, and the clock then runs its timers.

#include "drivers/common/driver_protocol.h"
#include "drivers/common/testkit/fake_clock.h"
#include "fuzz/support/fuzz_support.h"

#include <QString>

#include <algorithm>
#include <exception>
#include <memory>

namespace kivo::fuzz {

// How the input reaches the driver: all at once, or in pieces as a slow port delivers them.
enum class Delivery { Whole, Pieces };

template <class Protocol>
void runDriverReplies(const QByteArray& replies, Delivery delivery)
{
    ensureApplication();
    drivers::testkit::FakeClock clock;
    auto protocol = std::make_shared<Protocol>(QStringLiteral("Fuzz"), clock);
    drivers::TDriverProtocol& p = *protocol;
    // The host's guard around every call: an error becomes the call's failure.
    const auto call = [&](auto&& body) {
        try {
            body();
        } catch (const std::exception&) {
        }
    };
    call([&] {
        drivers::initDefaultTable(p.table());
        p.buildDefaults(p.table());
        p.table().recount();
        p.tableReady();
        p.connect();
    });
    const auto receive = [&](const QByteArray& bytes) {
        call([&] {
            if (p.serialMode() == drivers::smBytes)
                p.receiveBytes(bytes);
            else
                p.receiveText(QString::fromLatin1(bytes));
        });
    };
    if (delivery == Delivery::Whole) {
        receive(replies);
    } else {
        // Pieces of 1 to 7 bytes, the length following the bytes themselves.
        qsizetype at = 0;
        while (at < replies.size()) {
            const qsizetype n = std::min<qsizetype>(1 + static_cast<unsigned char>(replies.at(at)) % 7, replies.size() - at);
            receive(replies.mid(at, n));
            at += n;
            clock.advance(20);
        }
    }
    // Timers that the replies started (polls, memory reads, connect timeouts) run out.
    call([&] { clock.advance(3000); });
    call([&] { p.disconnect(); });
    // The disconnect's paced writing runs out (its drains are bounded).
    call([&] { clock.advance(6000); });
    p.shutdown();
}

// Both deliveries of one input.
template <class Protocol>
int fuzzDriverReplies(const std::uint8_t* data, std::size_t size)
{
    const QByteArray replies = bytesOf(data, size);
    runDriverReplies<Protocol>(replies, Delivery::Whole);
    runDriverReplies<Protocol>(replies, Delivery::Pieces);
    return 0;
}

} // namespace kivo::fuzz
