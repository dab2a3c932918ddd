// kivo4: the main program of the suite.

#include "audio/recorder/rec_container.h"
#include "audio/recorderwindow/recorder_command.h"
#include "audio/window/audio_command.h"
#include "database/scanwindow/profile_command.h"
#include "database/window/db_commands.h"
#include "shell/dialogs/k4_config.h"
#include "shell/dialogs/k4_qswiz.h"
#include "shell/common/k4_errlog.h"
#include "core/kivo4_settings.h"
#include "shell/dialogs/k4_spectra_support.h"
#include "shell/dialogs/k4_status.h"
#include "shell/main/k4_main.h"
#include "shell/main/kivo4_about.h"
#include "core/shipped_plugins.h"
#include "shell/radio/k4_memchild_2.h"
#include "shell/radio/kivo_radio.h"
#include "shell/radio/kivo_radio_command.h"
#include "propagation/beaconwin/beacon_command.h"
#include "propagation/forecast/forecast_commands.h"
#include "propagation/map/kivo_map.h"
#include "propagation/map/map_command.h"
#include "platform/gui/kivo_application.h"
#include "platform/gui/suite_program.h"
#include "platform/app/kivo_version.h"
#include "platform/gui/single_instance.h"
#include "platform/gui/program_end.h"

#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// What the program keeps until it ends: the scheduled recorder first, so that it outlives the
// main window that saves it.
struct TMainProgram {
    std::unique_ptr<kivo::recorder::TK4RecContainer> recorder;
    std::unique_ptr<TKIVO4MF> mainWindow;
};

// The start once the shipped drivers are registered: the recorder, the main window and its
// commands. `exitAfterStart`: a start that is only measured asks nothing and ends as soon as
// the main window is up, through the usual exit.
void startMainWindow(TMainProgram& program, kivo::SingleInstance& instance, bool exitAfterStart,
                     std::function<void()> keepPluginStamp)
{
    kivo::InstallActivityLogErrorSink();
    // The scheduled recorder: made first, so it outlives the main window that saves it.
    program.recorder = std::make_unique<kivo::recorder::TK4RecContainer>();
    kivo::recorder::TK4RecContainer& recorder = *program.recorder;
    // A first run shows the quick-start wizard while the main window starts.
    if (!exitAfterStart)
        kivo::shell::InstallQuickStart();
    // The main window shows itself once its start-up is complete.
    // The plug-in folder's stamp goes into the first write of the window's settings.
    program.mainWindow = std::make_unique<TKIVO4MF>(QCoreApplication::arguments(), std::move(keepPluginStamp));
    TKIVO4MF& mainWindow = *program.mainWindow;
    mainWindow.setRecorder(&recorder);
    kivo::radio::InstallRadioCommands(mainWindow);
    kivo::propagation::InstallMapCommand(mainWindow);
    kivo::propagation::InstallForecastCommands(mainWindow);
    kivo::propagation::InstallBeaconCommand(mainWindow);
    kivo::database::InstallDatabaseCommands(mainWindow);
    kivo::audio::InstallAudioCommand(mainWindow);
    kivo::scanwindow::InstallScanCommand(mainWindow);
    // The Properties dialog's new colours and distance unit reach the open windows.
    kivo::shell::InstallPropertiesCommand(mainWindow, [&mainWindow](const kivo::shell::TMainConfigRec& before) {
        const kivo::shell::TMainConfigRec& now = mainWindow.config();
        for (int slot = 1; slot <= 2; ++slot) {
            if (TRadio* radio = kivo::radio::OpenRadio(mainWindow, slot)) {
                radio->SetTextColor(kivo::ColorToQColor(kivo::TColor(slot == 1 ? now.Radio1DisplayColor : now.Radio2DisplayColor)));
                radio->SetLineColor(kivo::ColorToQColor(kivo::TColor(slot == 1 ? now.Radio1GraphColor : now.Radio2GraphColor)));
            }
        }
        if (now.DistanceUnit != before.DistanceUnit)
            if (kivo::propagation::TKivoMap* map = kivo::propagation::OpenMap(mainWindow))
                map->SetDistanceUnit(now.DistanceUnit);
        // The spectrum-program output follows its option and port, the status window its colours.
        if (kivo::shell::TSpectraOutput* spectra = kivo::shell::SpectraOutput(mainWindow))
            spectra->ApplySettings(kivo::radio::OpenRadio(mainWindow, 1) != nullptr);
        if (kivo::shell::TfrmStatus* status = kivo::shell::OpenStatusWindow(mainWindow))
            status->SetColorScheme(kivo::GetStatusBarColor());
    });
    kivo::recorder::InstallRecorderCommands(mainWindow, recorder);
    kivo::shell::InstallSpectraOutput(mainWindow);
    kivo::shell::InstallStatusCommand(mainWindow);
    // A recall tunes the open radio window of the slot.
    mainWindow.setTuneRadio([&mainWindow](int slot, int hz, int mode) {
        TRadio* radio = kivo::radio::OpenRadio(mainWindow, slot);
        return radio && radio->Tune(hz, mode, true);
    });
    // A radio that read its memories shows them in a memory-channel window.
    mainWindow.setMemoryWindowCommand([&mainWindow](int slot) { kivo::radio::OpenMemoryWindow(mainWindow, slot); });
    if (!instance.message().isEmpty())
        kivo::LogText(instance.message());
    QObject::connect(&instance, &kivo::SingleInstance::raiseRequested, &mainWindow, &TKIVO4MF::RaiseRequested);
    if (exitAfterStart)
        QObject::connect(&mainWindow, &TKIVO4MF::startupCompleted_signal, &mainWindow,
                         [&mainWindow] { QTimer::singleShot(0, &mainWindow, &QWidget::close); });
}

} // namespace

int main(int argc, char** argv)
{
    kivo::KivoApplication app(argc, argv);
    kivo::SetUpSuiteProgram(QStringLiteral("KIVO 4"), ProgramIcon());

    // One instance per program file: a second start brings the first to the front and ends.
    auto instanceOwner = std::make_unique<kivo::SingleInstance>(QCoreApplication::applicationFilePath());
    kivo::SingleInstance& instance = *instanceOwner;
    switch (instance.claim()) {
    case kivo::SingleInstance::AnotherRaised:
        return 0;
    case kivo::SingleInstance::AnotherNotAnswering:
        fprintf(stderr, "kivo4: %s\n", qPrintable(instance.message()));
        // A box where someone can see it.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox::critical(nullptr, QStringLiteral("KIVO 4"), instance.message());
        return 1;
    case kivo::SingleInstance::First:
    case kivo::SingleInstance::Unguarded:
        break;
    }

    // A start that is only measured (KIVO4_EXIT_AFTER_START set) asks nothing and ends as soon
    // as the main window is up, through the usual exit.
    const bool exitAfterStart = qEnvironmentVariableIsSet("KIVO4_EXIT_AFTER_START");
    TMainProgram program;
    // The drivers that come with the program are registered once, as an installer would; the
    // start goes on from the event loop.
    kivo::shell::RegisterShippedPluginsThen("kivo4", &app, [&program, &instance, exitAfterStart](const QStringList&, std::function<void()> keepStamp) {
        try {
            startMainWindow(program, instance, exitAfterStart, std::move(keepStamp));
        } catch (...) {
            // A start that fails ends the program, once the application has reported why.
            QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
            throw;
        }
    });
    const int code = app.exec();
    // The program's own objects go in their order: the main window (its tool and document
    // windows, the background checks it waits for), then the recorder it saved, then the claim
    // of the single instance. What is left is the toolkit's teardown, which the process's end
    // makes unneeded.
    program.mainWindow.reset();
    program.recorder.reset();
    instanceOwner.reset();
    kivo::EndProgram(code);
}
