// An SNTP answer: decoded and checked as the time client checks a datagram it received.

#include "fuzz/support/fuzz_support.h"
#include "netcompanion/sntp/sntp_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray datagram = kivo::fuzz::bytesOf(data, size);
    // The request's timestamp: the bytes 24..31 of the answer when it has them, so that the
    // origin check is passed as often as it is failed.
    kivo::net::TNtpTimestamp sent;
    if (auto packet = kivo::net::TSntpPacket::decode(datagram)) {
        if (datagram.size() > 48 && (datagram.at(48) & 1))
            sent = packet->originate;
        (void)kivo::net::dateTimeOfNtpTimestamp(packet->receive);
        (void)kivo::net::dateTimeOfNtpTimestamp(packet->transmit);
    }
    (void)kivo::net::refusalText(kivo::net::checkAnswer(datagram, sent));
    return 0;
}
