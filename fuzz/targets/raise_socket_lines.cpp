// What a caller writes to a running kivo4's raise socket: read in pieces the way the first
// instance reads its callers (the first byte says how long the pieces are), and checked against
// the lines of the whole stream.

#include "fuzz/support/fuzz_support.h"
#include "platform/gui/single_instance.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 16;
    const QByteArray stream = kivo::fuzz::bytesOf(data + 1, size - 1);
    QByteArray pending;
    int requests = 0;
    qsizetype read = 0;
    bool hungUp = false;
    while (read < stream.size() && !hungUp) {
        pending += stream.mid(read, piece);
        read += piece;
        const kivo::RaiseLines lines = kivo::takeRaiseLines(pending);
        requests += lines.requests;
        hungUp = lines.overlong;
        if (pending.contains('\n'))
            std::abort(); // a whole line was left behind
    }
    // Every whole line read before the hang-up, the request counted once for each.
    const QByteArray heard = stream.left(qMin(read, stream.size()));
    int expected = 0;
    for (const QByteArray& line : heard.split('\n').mid(0, heard.count('\n')))
        expected += line == "raise" ? 1 : 0;
    if (requests != expected)
        std::abort();
    return 0;
}
