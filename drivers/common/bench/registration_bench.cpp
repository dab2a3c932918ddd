// What registering the shipped driver plug-ins costs at a first start.
//
//   BM_RegistrationProgram: kivo4regsvr run as a process (as kivo4 runs it) for no plug-in, one
//       plug-in or the six shipped drivers, each time in an empty home folder, against the
//       floor of any Qt Core program (registration_reference: an application object and
//       nothing else). The processor time (user and system) comes from wait4; the two
//       programs run alternately, so that a busy machine weighs on both.
//   BM_RegisterInProcess: the registration itself, without a process start: the six drivers
//       loaded once, then each iteration registers them all in one batch into an empty
//       settings file, as kivo4regsvr does.
//
// KIVO_REGSVR_FOLDER names another folder with kivo4regsvr and the six drivers to measure (an
// older build's program folder, say).

#include "platform/com/com_base.h"
#include "platform/registry/registry.h"
#include "tests/support/bench_process.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// `file` of this build, or the file of that name in KIVO_REGSVR_FOLDER when it is set.
std::string measured(const std::string& file)
{
    const char* folder = std::getenv("KIVO_REGSVR_FOLDER");
    if (!folder || !*folder)
        return file;
    return std::string(folder) + "/" + file.substr(file.rfind('/') + 1);
}

const std::vector<std::string>& sixDrivers()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        for (const char* file : {KIVO_DRIVER_FILES})
            out.push_back(measured(file));
        return out;
    }();
    return files;
}

// What one run of `argv` with `home` as its home folder cost; nothing when it could not be
// started or did not end with the exit status `expected`.
std::optional<kivo::bench::TChildUsage> usageOf(std::vector<std::string> argv, const QString& home, int expected = 0)
{
    return kivo::bench::RunChild(std::move(argv),
                                 kivo::bench::EnvironmentWith({"HOME=", "XDG_CONFIG_HOME="},
                                                              {"HOME=" + home.toStdString(),
                                                               "XDG_CONFIG_HOME=" + home.toStdString() + "/.config"}),
                                 expected);
}

// The plug-ins of a case: none, the first driver, or all six.
std::vector<std::string> pluginsOf(const benchmark::State& state)
{
    const auto& all = sixDrivers();
    return {all.begin(), all.begin() + std::min<std::size_t>(all.size(), std::size_t(state.range(0)))};
}

void BM_RegistrationProgram(benchmark::State& state)
{
    std::vector<std::string> regsvr{measured(KIVO_REGSVR_FILE), "-q"};
    for (const std::string& file : pluginsOf(state))
        regsvr.push_back(file);
    // Without a file the program only says how it is used (exit status 2): its fixed cost.
    const int expected = regsvr.size() == 2 ? 2 : 0;
    const auto totals = kivo::bench::RunPairs(state, [&] {
        const QTemporaryDir home;
        auto reference = usageOf({REFERENCE_PROGRAM}, home.path());
        return std::pair{usageOf(regsvr, home.path(), expected), std::move(reference)};
    });
    if (!totals)
        return;
    state.counters["ref_cpu_ms"] = 1000 * totals->mean(totals->reference.cpuSeconds);
    state.counters["regsvr_cpu_ms"] = 1000 * totals->mean(totals->measured.cpuSeconds);
    state.counters["cpu_ratio"] = totals->cpuRatio();
    state.counters["ref_faults"] = totals->mean(totals->reference.pageFaults);
    state.counters["regsvr_faults"] = totals->mean(totals->measured.pageFaults);
}
BENCHMARK(BM_RegistrationProgram)->ArgName("plugins")->Arg(0)->Arg(1)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RegisterInProcess(benchmark::State& state)
{
    // The drivers stay loaded to the end of the process, as in kivo4regsvr (a QLibrary that
    // goes does not unload its library).
    std::vector<std::unique_ptr<QLibrary>> libraries;
    std::vector<kivo::com::DllRegisterServerFn> entries;
    for (const std::string& file : sixDrivers()) {
        libraries.push_back(std::make_unique<QLibrary>(QString::fromStdString(file)));
        const auto entry = reinterpret_cast<kivo::com::DllRegisterServerFn>(libraries.back()->resolve("DllRegisterServer"));
        if (!entry) {
            state.SkipWithError("a driver could not be loaded");
            return;
        }
        entries.push_back(entry);
    }
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvex"), QStringLiteral("Kivo4")).fileName();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        state.ResumeTiming();
        kivo::registry::ProcessWriteBatch batch;
        for (const auto entry : entries) {
            if (kivo::com::failed(entry())) {
                state.SkipWithError("a driver's registration failed");
                return;
            }
        }
        if (!batch.store()) {
            state.SkipWithError("the settings file could not be written");
            return;
        }
    }
}
BENCHMARK(BM_RegisterInProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // A home folder of the benchmark's own, for the registrations made in this process; the
    // plug-ins lend their writes through the application object, as in kivo4regsvr.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QCoreApplication app(argc, argv);
    return kivo::bench::RunBenchmarks(argc, argv);
}
