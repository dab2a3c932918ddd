// The recorder's event file: every event and its fields as the recorder reads them back.

#include "audio/recorder/rec_file.h"
#include "fuzz/support/fuzz_support.h"

using namespace kivo::recorder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kivo::fuzz::ensureApplication();
    const QString path = kivo::fuzz::writeScratchFile(QStringLiteral("RECORDER.K81"), kivo::fuzz::bytesOf(data, size));
    TRecEventList events;
    QString error;
    if (readEventFile(path, events, &error)) {
        TRecEventList again;
        decodeEventFile(encodeEventFile(events), again, &error);
    }
    return 0;
}
