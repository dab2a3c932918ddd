// The checked writer with the write sizes its callers use: many short lines (a scan list or a
// report made line by line), blocks between the small and the large (records a block at a
// time), and the whole file in one write. Each file is 4 MB, synced and renamed as always.
//
//   build/release/bench/file_writer_bench

#include "platform/app/file_writer.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

using namespace kivo;

namespace {

constexpr qsizetype kFileBytes = 4 * 1024 * 1024;

void BM_WriteFile(benchmark::State& state)
{
    const qsizetype piece = state.range(0);
    QByteArray bytes(kFileBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 23);
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/list.txt");
    for (auto _ : state) {
        FileWriter file(path);
        if (!file.open()) {
            state.SkipWithError("cannot create the file");
            return;
        }
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            file.write(bytes.constData() + at, std::min(piece, bytes.size() - at));
        if (!file.commit()) {
            state.SkipWithError("cannot write the file");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_WriteFile)->ArgName("write_bytes")->Arg(24)->Arg(4096)->Arg(20 * 1024)->Arg(48 * 1024)->Arg(kFileBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
