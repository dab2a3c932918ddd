#include "shell/radio/kivo_radio.h"

#include "platform/app/activity_log.h"
#include "platform/rtl/kivo_exceptions.h"
#include "shell/common/k4_errlog.h"
#include "shell/common/k4_handler_guard.h"
#include "core/kivo4_common.h"
#include "core/kivo4_settings.h"
#include "shell/host/main_host.h"
#include "shell/bases/k4_radio_messages.h"
#include "shell/radio/KivoMeter.h"
#include "shell/radio/k4_rx_options.h"
#include "shell/radio/kivo_rxprop.h"
#include "shell/radio/remote_audio.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>

using namespace kivo;
using namespace kivo::radio;

namespace {

// The window's own services for its connection, where the caller gave none.
TRadioServices withDefaults(TRadioServices s, QWidget* dialogParent)
{
    if (!s.editOptions)
        s.editOptions = [dialogParent](const QString& spec, const QString& modelShortName) {
            return TfrmRxOptions::Edit(dialogParent, spec, modelShortName);
        };
    if (!s.log) {
        s.log = [](const QString& line) { LogText(line); };
        s.logKept = [] { return LogListening(); };
    }
    if (!s.logError)
        s.logError = [](const std::exception& e, const QString& where) { LogError(e, where); };
    if (!s.askPassword)
        s.askPassword = [dialogParent]() -> std::optional<QString> {
            bool ok = false;
            const QString password = QInputDialog::getText(dialogParent, QStringLiteral("Enter Password for Remote Connection"),
                                                           QStringLiteral("Password:"), QLineEdit::Password, QString(), &ok);
            return ok ? std::optional<QString>(password) : std::nullopt;
        };
    if (!s.retryPassword)
        s.retryPassword = [dialogParent] {
            return QMessageBox::critical(dialogParent, QStringLiteral("KIVO 4"), QStringLiteral("Incorrect Password."),
                                         QMessageBox::Abort | QMessageBox::Retry)
                == QMessageBox::Retry;
        };
    return s;
}

// How a receiver on another computer is reached: "Use Callbacks" (callbacks when missing), the
// "Preferred Server Codec" (the default PCM format written first when missing), the user name.
TRemoteOptions remoteOptionsFromSettings()
{
    TRemoteOptions o;
    bool callbacks = true;
    if (GetUseCallbacks(callbacks))
        o.useCallbacks = callbacks;
    QByteArray format;
    QString description;
    if (!GetPreferredServerCodec(format, description)) {
        SetPreferredServerCodec(TWaveFormatRec::defaultFormat().toBytes(), kDefaultWaveFormatDescription);
        GetPreferredServerCodec(format, description);
    }
    o.wantedFormat = format;
    o.userName = GetUserNameSetting();
    return o;
}

} // namespace

TRadio::TRadio(QMainWindow* owner, int slot, const TReceiverEntry& entry, TRadioMessages* messages, TRadioServices services)
    : TDockableForm(owner)
    , slot_(slot)
    , messages_(messages)
{
    setObjectName(QStringLiteral("frmRadio%1").arg(slot));
    setWindowTitle(entry.Name);
    setFont(QApplication::font("QMenu"));
    connection_ = new TRadioConnection(slot, entry, withDefaults(std::move(services), owner), this);
    bool useAlternate = false;
    RunGuarded(QStringLiteral("GetUseAltSerialDevice"), TErrorReport::Log,
               [&useAlternate] { GetUseAltSerialDevice(useAlternate); });
    connection_->setUseAlternatePort(useAlternate);
    if (connection_->kind() == TConnectionKind::Dcom)
        RunGuarded(QStringLiteral("Remote Options"), TErrorReport::Log,
                   [this] { connection_->setRemoteOptions(remoteOptionsFromSettings()); });
    buildDisplay();
    wireConnection();
    SetDisplayLarge(true);

    ok_ = connection_->Connect();
    // The main window closes a window that could not connect; it was never its radio, so the
    // window asks nothing of it.
    if (!ok_)
        tell(OperationError(connection_->failureText()), QStringLiteral("Create With Radio"));
}

TRadio::~TRadio()
{
    remoteAudio_.reset();
    if (busyCursor_)
        QApplication::restoreOverrideCursor();
}

void TRadio::wireConnection()
{
    TRadioConnection* c = connection_;
    connect(c, &TRadioConnection::built, this, &TRadio::onBuilt);
    connect(c, &TRadioConnection::signalLevel, this, &TRadio::showLevel);
    connect(c, &TRadioConnection::firstContact, this, [this] { setStatus(tr("Connected")); });
    // The receiver reports its frequency with every answer to the status poll: the frequency
    // shown already changes nothing on the screen and tells the main window nothing new.
    connect(c, &TRadioConnection::frequencyReported, this, [this](std::int32_t hz) {
        if (hz != shownHz_)
            ShowFrequency(hz);
    });
    connect(c, &TRadioConnection::stepChanged, this, &TRadio::showStep);
    connect(c, &TRadioConnection::autoModeChanged, this, [this](bool on) {
        for (QAction* a : std::as_const(autoModeActions_))
            a->setChecked(on);
    });
    connect(c, &TRadioConnection::memoriesRead, this, [this] {
        if (messages_)
            messages_->PostRadioNotify(TRadioMessages::RN_MEMORIESREAD, slot_);
        setBusy(false);
    });
    // Shown at once: the driver reports it from inside its call, which may last until the last
    // channel is read.
    connect(c, &TRadioConnection::memoryProgress, this, [this](int channel) {
        SetEntryText(QStringLiteral("M:%1").arg(channel));
        lblFrequencyEnter_->repaint();
        meter_->repaint();
    });
    connect(c, &TRadioConnection::busyChanged, this, &TRadio::setBusy);
    connect(c, &TRadioConnection::meterMuted, meter_, &ThvKivoMeter::SetMuted);
    connect(c, &TRadioConnection::meterLatency, meter_, &ThvKivoMeter::SetLatency);
    connect(c, &TRadioConnection::lockChanged, this,
            [this](bool locked, int, bool hideMeter) { showLock(locked, hideMeter); });
    connect(c, &TRadioConnection::tableLoaded, this, [this] {
        buildControls();
        connection_->model().SetDisplayMode(DisplayLarge() ? TK4ControlsContainer::dmLarge : TK4ControlsContainer::dmSmall);
        connection_->model().RefreshAll();
        showStep();
    });
    connect(c, &TRadioConnection::connectFailure, this, [this](const QString& instanceName) {
        setEnabled(false);
        setStatus(tr("No answer from the receiver"));
        // Told and closed once the driver's call has returned.
        const QString text = QStringLiteral("Could not connect with ") + instanceName;
        QMetaObject::invokeMethod(this, [this, text] { reportAndClose(text, QStringLiteral("RxOnUpdateStatus")); },
                                  Qt::QueuedConnection);
    });
    connect(c, &TRadioConnection::remoteAudioWanted, this, &TRadio::SetRemoteAudio);
    connect(c, &TRadioConnection::remoteAudio, this, [this](const QByteArray& packet) {
        if (remoteAudio_)
            remoteAudio_->ServerAudio(packet);
    });
    connect(c, &TRadioConnection::linkLost, this, [this](const QString& text) {
        setEnabled(false);
        setStatus(tr("The connection to the radio server is lost"));
        reportAndClose(text, QStringLiteral("RxServer"));
    });
    connect(c, &TRadioConnection::portFailed, this, [this](const QString& error) {
        setStatus(tr("The serial port failed: %1").arg(error));
        const QString text = tr("Radio %1: the serial port failed (%2). Close the radio and open it again once the "
                                "receiver is back.")
                                 .arg(slot_)
                                 .arg(error);
        QMetaObject::invokeMethod(this, [this, text] { tell(OperationError(text), QStringLiteral("SerialRxChar")); },
                                  Qt::QueuedConnection);
    });
}

void TRadio::BuildtheForm()
{
    setStatus(tr("Connecting to %1").arg(connection_->entry().Name));
    if (!connection_->Build())
        onBuilt(false);
}

void TRadio::onBuilt(bool ok)
{
    if (!ok)
        setStatus(tr("Not connected"));
    else if (!connection_->connected() && !connection_->connectFailed())
        setStatus(tr("Waiting for the receiver on %1").arg(connection_->devicePath()));
    emit built(ok);
}

QString TRadio::buildError() const
{
    const QString error = connection_->buildError();
    return error.isEmpty() && !connection_->building() && !connection_->hasDriver()
        ? QStringLiteral("Radio %1 has no receiver to connect").arg(slot_)
        : error;
}

// ---- The display ---------------------------------------------------------------------------

void TRadio::SetDisplayLarge(bool value)
{
    TDockableForm::SetDisplayLarge(value);
    if (connection_)
        connection_->model().SetDisplayMode(value ? TK4ControlsContainer::dmLarge : TK4ControlsContainer::dmSmall);
}

void TRadio::setStatus(const QString& text)
{
    lblStatus_->setText(text);
}

QString TRadio::statusText() const
{
    return lblStatus_->text();
}

QString TRadio::frequencyText() const
{
    return lblFreq_->text();
}


void TRadio::setBusy(bool busy)
{
    entry_.clear();
    SetEntryText(QString());
    setEnabled(!busy);
    if (busy && !busyCursor_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!busy && busyCursor_)
        QApplication::restoreOverrideCursor();
    busyCursor_ = busy;
}

void TRadio::ShowFrequency(std::int32_t hz)
{
    shownHz_ = hz;
    const QString text = FrequencyText(hz, connection_->model().StepIndex());
    lblFreq_->setText(text);
    meter_->SetFreqString(text);
    if (messages_)
        messages_->PostRadioNotify(slot_ == 1 ? TRadioMessages::RN_FREQRADIO1 : TRadioMessages::RN_FREQRADIO2,
                                   connection_->GetFrequency());
}

bool TRadio::Tune(std::int32_t hz, std::int32_t mode, bool addToRecall)
{
    try {
        if (hz > 0) {
            if (addToRecall && messages_) {
                // The frequency left: the radio's, or the one shown while it has not reported yet.
                const std::int32_t left = connection_->GetFrequency();
                messages_->PostRecallAdd(left > 0 ? left : connection_->model().Frequency(), connection_->GetModeIndex());
            }
            connection_->model().SetFrequency(hz);
            com::check(connection_->SetFrequency(hz), QStringLiteral("SetFrequency(%1)").arg(hz));
        }
        if (mode != 0)
            com::check(connection_->SetModeIndex(mode), QStringLiteral("SetModeIndex(%1)").arg(mode));
        ShowFrequency(connection_->model().Frequency());
        return true;
    } catch (const std::exception& e) {
        LogError(e, QStringLiteral("RADIO-021"));
        return false;
    }
}

// ---- The receiver's properties ---------------------------------------------------------------

void TRadio::showProperties()
{
    TK4ControlsContainer& model = connection_->model();
    const int item = model.SelectedItemControl();
    const int analog = model.SelectedAnalogControl();
    TRxProp dialog(this, {[this](TPropertiesTable& t) { GetPropertiesTable(t); },
                          [this](const TPropertiesTable& t) { ApplyPropertiesTable(t); }});
    dialog.exec();
    model.SetSelectedItemControl(item);
    model.SetSelectedAnalogControl(analog);
}

void TRadio::GetPropertiesTable(TPropertiesTable& table)
{
    kivo::radio::GetPropertiesTable(connection_->model(), table);
}

void TRadio::ApplyPropertiesTable(const TPropertiesTable& table)
{
    kivo::radio::ApplyPropertiesTable(
        connection_->model(), table,
        {[this](int control, std::int32_t value) { return connection_->Command(1, control, value); },
         [](const std::exception& e, const QString& where) { LogError(e, where); }});
}

// ---- Telling the user ------------------------------------------------------------------------

void TRadio::tell(const std::exception& e, const QString& where)
{
    ReportCaughtError(e, where, TErrorReport::Show);
}

void TRadio::reportAndClose(const QString& text, const QString& where)
{
    tell(OperationError(text), where);
    close();
}

// ---- Closing ------------------------------------------------------------------------------------

void TRadio::closeEvent(QCloseEvent* event)
{
    if (formClosed_) {
        event->accept();
        return;
    }
    // Only the main window closes a radio: anything else asks it to.
    if (!Closing) {
        event->ignore();
        if (messages_)
            messages_->SendRadioClose(slot_);
        return;
    }
    // Not while the driver is in a call or the receiver is being connected: once that is over.
    if (connection_->busy()) {
        event->ignore();
        connection_->whenIdle([self = QPointer<TRadio>(this)] {
            if (self)
                self->close();
        });
        return;
    }
    FormClose();
    TDockableForm::closeEvent(event);
}

void TRadio::FormClose()
{
    formClosed_ = true;
    if (memoryWindow_ && messages_)
        messages_->SendRadioNotify(TRadioMessages::RN_MEMCLOSE, static_cast<qint64>(reinterpret_cast<quintptr>(memoryWindow_.data())));
    if (busyCursor_) {
        QApplication::restoreOverrideCursor();
        busyCursor_ = false;
    }
    connection_->Close();
}

// ---- A receiver on another computer ------------------------------------------------------------

void TRadio::SetRemoteAudio(bool on)
{
    if (!on) {
        if (!remoteAudio_)
            return;
        // The audio window lets the route go before SetRemoteAudio returns (its monitor starts
        // again on the capture device): the pipeline can go at once.
        if (remoteAudio_->Routed()) {
            remoteAudio_->SetRoute({});
            if (kivo::shell::TMainHost* main = kivo::shell::TMainHost::current(); main && main->audio())
                main->audio()->SetRemoteAudio(false);
        }
        remoteAudio_.reset();
        return;
    }
    RunGuarded(QStringLiteral("SetRemoteAudio"), TErrorReport::Log, [this] {
        if (!remoteAudio_)
            remoteAudio_ = std::make_unique<TRemoteRadioAudio>();
        remoteAudio_->Start(connection_->remoteAudioFormat(), TRemoteAudioDevices::Read());
        LogText(QStringLiteral("Radio %1: the receiver's audio comes from the radio server").arg(slot_));
    });
}

bool TRadio::HasRemoteAudio() const
{
    return connection_ && connection_->kind() == TConnectionKind::Dcom && !formClosed_;
}

void TRadio::RouteRemoteAudio(Forward forward)
{
    if (!HasRemoteAudio())
        return;
    if (!remoteAudio_)
        remoteAudio_ = std::make_unique<TRemoteRadioAudio>();
    remoteAudio_->SetRoute(std::move(forward));
}

#include "moc_kivo_radio.cpp"
