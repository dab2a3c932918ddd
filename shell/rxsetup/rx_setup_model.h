#pragma once

// What the receiver set-up wizard does, without its window: which pages follow each other, the
// driver classes it offers, the installed receivers as the grid shows them and as they are
// saved, and the receivers assigned to the radio slots (or to the radio server).
//
// The installed receivers are kept under Receivers\Installed, one key per receiver named after
// it. Saving checks every row first (a name by the receiver-name rule, unique; a driver; a
// port) and then writes the whole list in one piece: a save that fails leaves the list as it
// was, and the rows the user edited stay in the wizard.

#include "drivers/host/cat_common.h"
#include "shell/rxsetup/rx_setup_ports.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace kivo {
class TRegistrationRun;
}

namespace kivo::rxsetup {

using radio::TReceiverEntry;

// Who the wizard works for.
enum class TRxSetupKind {
    Receivers = 0,  // the main program's receivers and its two radio slots
    DCOMServer = 1, // the radio server's receiver (Servers\DCOM Radio 1)
    TCPServer = 2,  // the same for the TCP server (Servers\TCP Radio 1)
};

QString RxSetupCaption(TRxSetupKind kind);

// ---- Pages and routes --------------------------------------------------------------------------

enum class TRxSetupPage { tabIntro = 0, tabDrivers = 1, tabReceivers = 2, tabAssignments = 3 };

enum class TRxSetupRoute {
    RadioRoute,  // tabIntro, tabAssignments
    SetupRoute,  // tabReceivers, tabAssignments
    ManualRoute, // tabDrivers, tabReceivers, tabAssignments
};

// The items of the intro page, in order.
enum class TIntroChoice { ChangeAssignments = 0, NewReceiver = 1, ManualDrivers = 2 };

// The route after the intro page: changing the assignments with no receiver installed sets one
// up first.
TRxSetupRoute RouteAfterIntro(TIntroChoice choice, int installedCount);
// The page after `page` on `route`; nothing after the assignments.
std::optional<TRxSetupPage> NextPage(TRxSetupRoute route, TRxSetupPage page);

// ---- Driver classes -------------------------------------------------------------------------------

struct TDriverClass {
    QUuid CLSID;
    QString Description; // the driver's model name
    QString File;        // its plug-in file
    // The drivers page's line: the model name, three blanks and the plug-in's file version in
    // brackets.
    QString listText() const;
};

// What the registration program said.
struct TRegistrationResult {
    bool ok = false;
    QString message;
};

// ---- Grid --------------------------------------------------------------------------------------

// A row of the installed-receivers grid, as its cells read.
struct TReceiverRow {
    QString Name;
    QString Driver; // a driver class's description
    QString Port;   // a port column text (see TSerialPortChoices)

    friend bool operator==(const TReceiverRow&, const TReceiverRow&) = default;
};

enum class TGridColumn { Name = 0, Driver = 1, Port = 2 };

// Why the grid cannot be saved: the row (0-based), the column and a sentence for the user.
struct TGridProblem {
    int row = 0;
    TGridColumn column = TGridColumn::Name;
    QString message;
};

// The names of the receivers of `saved` that `kept` keeps under the same name with another
// driver class.
QStringList ReceiversWithAnotherDriver(const QList<TReceiverEntry>& saved, const QList<TReceiverEntry>& kept);

// ---- Assignments ----------------------------------------------------------------------------

inline constexpr char kRemoteDirectDCOM[] = "*Remote Direct DCOM";
inline constexpr char kRemoteDirectDPlay[] = "*Remote Direct DPlay";
inline constexpr char kRemoteDirectTCPIP[] = "*Remote Direct TCP/IP";

// Whether an assignment's text is one of the remote markers, which need a server address.
bool IsRemoteMarker(const QString& text);

// The choice of one radio slot: the combo box's position and text, and the address edit's text.
struct TAssignmentChoice {
    int index = 0;
    QString text;
    QString address;
    bool useTls = false; // a remote marker's connection is encrypted
};

// Whether the assignment page may be left: a remote marker needs an address.
bool AssignmentsComplete(const TAssignmentChoice& radioOne, const std::optional<TAssignmentChoice>& radioTwo);
// Whether a choice for one radio takes the receiver the other radio has (the same position, a
// receiver rather than a "*" item).
bool SameReceiverTwice(const TAssignmentChoice& chosen, const TAssignmentChoice& other);

// ---- The wizard's working tables ------------------------------------------------------------------

class TRxSetupModel {
public:
    explicit TRxSetupModel(TRxSetupKind kind, bool dcomAvailable);
    ~TRxSetupModel();
    TRxSetupModel(const TRxSetupModel&) = delete;
    TRxSetupModel& operator=(const TRxSetupModel&) = delete;

    TRxSetupKind kind() const { return kind_; }
    // Whether the wizard has a Radio Two (the main program's receivers only).
    bool hasRadioTwo() const { return kind_ == TRxSetupKind::Receivers; }

    // -- driver classes
    // Asks every class of the receiver category for its model name; a class that cannot be
    // made or does not answer is logged ("Loading Receiver Classes") and left out. Sorted by
    // model name.
    void LoadReceiverClasses();
    const QList<TDriverClass>& classes() const { return classes_; }
    QStringList driverDescriptions() const;
    // Starts registering (or unregistering) the plug-in `file` with the registration program,
    // in the file's folder, without waiting for it. Once the program ended, the classes are
    // loaded again and `done` hears what the program said. One registration at a time: false,
    // with nothing started, while one runs. `done` is not called when the model goes first (the
    // program finishes on its own) nor when the application ends during the run (the program
    // is killed).
    bool RegisterDriver(const QString& file, bool doRegister, std::function<void(const TRegistrationResult&)> done);
    // Whether a registration runs.
    bool registering() const;
    // The registration program; empty (the default) is the one beside the program.
    void setRegistrationTool(const QString& tool) { registrationTool_ = tool; }

    // -- installed receivers
    void LoadInstalledReceivers();
    const QList<TReceiverEntry>& installed() const { return installed_; }
    // The grid's rows for the installed receivers.
    QList<TReceiverRow> gridRows() const;
    // The row "Add Receiver" adds (Name "NEW", the first driver, port 1); nothing when there is
    // no driver.
    std::optional<TReceiverRow> newReceiverRow() const;
    // Checks the grid and, when it is sound, keeps its rows as the installed receivers: the
    // first problem found, or nothing. The settings are not touched.
    std::optional<TGridProblem> TakeGrid(const QList<TReceiverRow>& rows);
    // Writes the devices the grid gave port numbers to, then the installed receivers, the list
    // in one piece. RegistryWriteError when the settings cannot be written: the list stays as
    // it was. A receiver kept under its name with another driver then has its ".ctr" and
    // ".usr" set aside (numbered, as damaged files are), so that the new driver starts from
    // its own controls and line settings. What was set aside, or could not be, for the log.
    QStringList SaveInstalledReceivers();
    TSerialPortChoices& ports() { return ports_; }

    // -- assignments
    // The items of a radio combo box: "*None", every installed receiver's name, and with the
    // main program's receivers and remote radios available "*Remote Direct DCOM".
    QStringList assignmentItems() const;
    // The assignment kept for radio `slot` (1 or 2): the item to select and the address;
    // "*None" when nothing usable is kept.
    TAssignmentChoice ReadAssignment(int slot) const;
    // The record kept for a choice: for an item with "*" an empty record with that Name (and
    // for a remote marker the address as its Description), else the installed receiver at
    // that position.
    TReceiverEntry AssignmentRecord(const TAssignmentChoice& choice) const;
    // Writes radio one's choice (and with the main program's receivers radio two's) to the key
    // of the kind. RegistryWriteError when it cannot be written.
    void SaveAssignments(const TAssignmentChoice& radioOne, const std::optional<TAssignmentChoice>& radioTwo) const;
    // Where radio `slot`'s choice is kept for this kind.
    registry::KeyPath assignmentKey(int slot) const;

private:
    const TDriverClass* classByDescription(const QString& description) const;

    TRxSetupKind kind_;
    bool dcomAvailable_;
    QList<TDriverClass> classes_;
    QList<TReceiverEntry> installed_;
    TSerialPortChoices ports_;
    QString registrationTool_;
    std::unique_ptr<TRegistrationRun> registration_;
};

} // namespace kivo::rxsetup
