// The per-user settings store on a file shaped like a user's after some use: the six drivers'
// class entries, the suite's own keys, a dozen installed receivers and the tool windows'
// places. What a start does with it most: open a key by its path and read a value, in the
// spelling the key was made with and in another; open a key that is missing; write a value
// as it is already stored.
//
//   registry_bench [benchmark options]

#include "platform/registry/registry.h"

#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace kivo::registry;

namespace {

const KeyPath kKivo4("Software\\Halvex\\Kivo4");

// A home folder of its own for the whole run, with the settings file in it.
class BenchHome {
public:
    BenchHome()
    {
        const QByteArray home = dir_.path().toLocal8Bit();
        ::setenv("HOME", home.constData(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
        fill();
    }

    Registry& registry() { return registry_; }

private:
    void fill()
    {
        WriteBatch batch(registry_);
        for (int driver = 0; driver < 6; ++driver) {
            const QString clsid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
            const QString typeLib = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
            const KeyPath cls = KeyPath("Software\\Classes\\CLSID").child(clsid);
            registry_.openKey(cls, true)->writeString({}, QStringLiteral("Receiver Driver %1").arg(driver));
            registry_.openKey(cls.child("InprocServer32"), true)->writeString({}, QStringLiteral("/usr/lib/kivo4/driver%1.so").arg(driver));
            registry_.openKey(cls.child("InprocServer32"), true)->writeString("ThreadingModel", "Apartment");
            registry_.openKey(cls.child("ProgID"), true)->writeString({}, QStringLiteral("driver%1.Driver").arg(driver));
            registry_.openKey(cls.child("TypeLib"), true)->writeString({}, typeLib);
            registry_.openKey(cls.child("Implemented Categories").child("{3A7D1000-7634-11D4-8FE6-0000B456AD69}"), true);
            const KeyPath lib = KeyPath("Software\\Classes\\TypeLib").child(typeLib).child("1.0");
            registry_.openKey(lib, true)->writeString({}, QStringLiteral("Driver %1 library").arg(driver));
            registry_.openKey(lib.child("0").child("linux"), true)->writeString({}, QStringLiteral("/usr/lib/kivo4/driver%1.so").arg(driver));
        }
        auto config = registry_.openKey(kKivo4.child("Config"), true);
        for (const char* name : {"Program Folder", "User Folder", "Audio Folder", "Net Dir", "E Mail Address"})
            config->writeString(name, QStringLiteral("/home/listener/kivo4/%1/").arg(name));
        config->writeInteger("CPU Speed", 2400);
        config->writeBinary("Last Main Form Position", QByteArray(16, '\x01'));
        config->writeBinary("MRU Data", QByteArray(1024, '\0'));
        auto location = registry_.openKey(kKivo4.child("Config").child("Location"), true);
        location->writeString("Home Name", "Lisbon");
        location->writeInteger("Home Lat", 3872);
        location->writeInteger("Home Lon", -914);
        auto audio = registry_.openKey(kKivo4.child("Audio"), true);
        for (int i = 0; i < 12; ++i)
            audio->writeInteger(QStringLiteral("Audio Setting %1").arg(i), i);
        registry_.openKey(kKivo4.child("Plug-ins"), true)->writeString("Registered Folder Stamp", "1234:5678");
        registry_.openKey(kKivo4.child("Servers"), true)->writeInteger("Port", 5000);
        for (int i = 0; i < 12; ++i) {
            auto rx = registry_.openKey(kKivo4.child("Receivers").child("Installed").child(QStringLiteral("Receiver %1").arg(i)), true);
            rx->writeString("Driver", QStringLiteral("driver%1.Driver").arg(i % 6));
            rx->writeString("Port", QStringLiteral("/dev/ttyUSB%1").arg(i));
            rx->writeInteger("Baud", 9600);
        }
        for (int i = 0; i < 20; ++i) {
            auto window = registry_.openKey(kKivo4.child("Windows").child(QStringLiteral("Tool Window %1").arg(i)), true);
            window->writeBinary("Position", QByteArray(16, char(i)));
            window->writeBool("Visible", i % 2 == 0);
        }
        if (!batch.store())
            std::abort();
    }

    QTemporaryDir dir_;
    Registry registry_ {makeUserBackend()};
};

BenchHome& home()
{
    static BenchHome h;
    return h;
}

// Opens `path` and reads `value` from it, over and over.
void openAndRead(benchmark::State& state, const KeyPath& path, const QString& value)
{
    Registry& reg = home().registry();
    for (auto _ : state) {
        auto key = reg.openKeyReadOnly(path);
        if (!key)
            std::abort();
        benchmark::DoNotOptimize(key->readString(value));
    }
}

void BM_OpenKeyAndReadAsSpelled(benchmark::State& state)
{
    openAndRead(state, kKivo4.child("Config"), "User Folder");
}
BENCHMARK(BM_OpenKeyAndReadAsSpelled);

void BM_OpenKeyAndReadInAnotherCase(benchmark::State& state)
{
    openAndRead(state, KeyPath("SOFTWARE\\halvex\\KIVO4\\config"), "user folder");
}
BENCHMARK(BM_OpenKeyAndReadInAnotherCase);

void BM_OpenDeepKeyAndRead(benchmark::State& state)
{
    openAndRead(state, kKivo4.child("Receivers").child("Installed").child("Receiver 7"), "Port");
}
BENCHMARK(BM_OpenDeepKeyAndRead);

void BM_OpenMissingKey(benchmark::State& state)
{
    Registry& reg = home().registry();
    const KeyPath missing = kKivo4.child("Config").child("Not There");
    for (auto _ : state)
        benchmark::DoNotOptimize(reg.openKeyReadOnly(missing).has_value());
}
BENCHMARK(BM_OpenMissingKey);

// A value written outside a batch as it is already stored (a start does this for a window's
// unchanged position).
void BM_WriteUnchangedValue(benchmark::State& state)
{
    Registry& reg = home().registry();
    const QByteArray position(16, '\x01');
    for (auto _ : state)
        reg.openKey(kKivo4.child("Config"), true)->writeBinary("Last Main Form Position", position);
}
BENCHMARK(BM_WriteUnchangedValue);

// A value written outside a batch that changes the file: one full write of the settings file
// (the lock, the rewrite, the check that the file holds what was meant).
void BM_WriteChangedValue(benchmark::State& state)
{
    Registry& reg = home().registry();
    std::int32_t n = 0;
    for (auto _ : state)
        reg.openKey(kKivo4.child("Config"), true)->writeInteger("Bench Counter", ++n);
}
BENCHMARK(BM_WriteChangedValue);

// Six drivers registered in one batch, as the registration program does: each opens and creates
// its keys by path one after the other, then the batch is stored in one write. The drivers'
// keys of the last round go first, untimed, so that the file keeps its size.
void BM_RegisterSixDriversInABatch(benchmark::State& state)
{
    Registry& reg = home().registry();
    const KeyPath classes("Software\\Classes\\CLSID");
    const KeyPath libraries("Software\\Classes\\TypeLib");
    QStringList ids;
    for (int driver = 0; driver < 6; ++driver)
        ids << QStringLiteral("{0BE7C4D0-0000-4000-8000-00000000000%1}").arg(driver);
    for (auto _ : state) {
        state.PauseTiming();
        {
            WriteBatch batch(reg);
            for (const QString& id : ids) {
                reg.deleteKey(classes.child(id));
                reg.deleteKey(libraries.child(id));
            }
        }
        state.ResumeTiming();
        WriteBatch batch(reg);
        for (int driver = 0; driver < 6; ++driver) {
            const KeyPath cls = classes.child(ids[driver]);
            reg.openKey(cls, true)->writeString({}, QStringLiteral("Bench Driver %1").arg(driver));
            reg.openKey(cls.child("InprocServer32"), true)->writeString({}, QStringLiteral("/usr/lib/kivo4/bench%1.so").arg(driver));
            reg.openKey(cls.child("InprocServer32"), true)->writeString("ThreadingModel", "Apartment");
            reg.openKey(cls.child("ProgID"), true)->writeString({}, QStringLiteral("bench%1.Driver").arg(driver));
            reg.openKey(cls.child("TypeLib"), true)->writeString({}, ids[driver]);
            reg.openKey(cls.child("Implemented Categories").child("{3A7D1000-7634-11D4-8FE6-0000B456AD69}"), true);
            const KeyPath lib = libraries.child(ids[driver]).child("1.0");
            reg.openKey(lib, true)->writeString({}, QStringLiteral("Bench %1 library").arg(driver));
            reg.openKey(lib.child("0").child("linux"), true)->writeString({}, QStringLiteral("/usr/lib/kivo4/bench%1.so").arg(driver));
        }
        if (!batch.store())
            std::abort();
    }
}
BENCHMARK(BM_RegisterSixDriversInABatch);

} // namespace

BENCHMARK_MAIN();
