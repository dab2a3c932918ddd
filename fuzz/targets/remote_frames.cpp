// What a peer of a remote connection sends: the byte stream cut into frames the way a frame
// channel reads its socket (as many bytes as the current frame wants), and every frame read
// the way the client and the server read theirs (the greeting, the login and its answer, calls
// against the member table, replies and events).

#include "fuzz/support/fuzz_support.h"
#include "platform/remote/password_verifier.h"
#include "platform/remote/remote_members.h"
#include "platform/remote/remote_settings.h"
#include "platform/remote/wire_codec.h"

using namespace kivo::remote;

namespace {

void readFrame(const QByteArray& payload, const RemoteLimits& limits)
{
    wire::Reader reader(payload, limits.maxTextBytes, limits.maxFrameBytes);
    switch (static_cast<std::uint8_t>(payload.at(0))) {
    case wire::ftHello:
        reader.raw(wire::kMagicBytes);
        reader.u8();
        reader.u8();
        reader.bytes(PasswordVerifier::kSaltBytes);
        reader.i32();
        reader.raw(wire::kNonceBytes);
        break;
    case wire::ftLogin:
        reader.raw(wire::kNonceBytes);
        reader.bytes(PasswordVerifier::kKeyBytes);
        break;
    case wire::ftLoginAnswer:
        reader.u8();
        reader.u8();
        reader.bytes(PasswordVerifier::kKeyBytes);
        break;
    case wire::ftCall: {
        reader.u32();
        const auto object = reader.u8();
        const auto member = reader.u8();
        if (const members::Member* m = object && member ? members::callMember(*object, *member) : nullptr) {
            if (const auto values = reader.values(m->in))
                (void)wire::signatureOf(*values);
        }
        break;
    }
    case wire::ftReply: {
        // A reply's values follow the member of the call it answers: the call id's two low
        // bytes stand for the object and member here.
        const auto id = reader.u32();
        reader.i32();
        if (id) {
            if (const members::Member* m = members::callMember(std::uint8_t(*id >> 8), std::uint8_t(*id)))
                (void)reader.values(m->out);
        }
        break;
    }
    case wire::ftEvent: {
        const auto sink = reader.u8();
        const auto member = reader.u8();
        if (const members::Member* m = sink && member ? members::eventMember(*sink, *member) : nullptr)
            (void)reader.values(m->in);
        break;
    }
    default:
        break;
    }
    (void)reader.atEnd();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray stream = kivo::fuzz::bytesOf(data, size);
    const RemoteLimits limits;
    wire::FrameAssembler assembler(limits.maxLoginFrameBytes);
    qsizetype at = 0;
    int frames = 0;
    while (at < stream.size()) {
        const QByteArray piece = stream.mid(at, assembler.wanted());
        at += piece.size();
        const auto status = assembler.feed(piece);
        if (status == wire::FrameAssembler::Status::Invalid)
            break; // the channel ends
        if (status != wire::FrameAssembler::Status::Frame)
            continue;
        const QByteArray payload = assembler.takeFrame();
        readFrame(payload, limits);
        // After the login the frames may be as large as a control table.
        if (++frames == 2)
            assembler.setMaxFrameBytes(limits.maxFrameBytes);
    }
    return 0;
}
