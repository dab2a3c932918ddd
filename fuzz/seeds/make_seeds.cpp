// Writes the seeds of the fuzz targets that our own writers make: table side files, scan and
// event files, drivers' files, and the replies of each emulated receiver to a session of its
// driver (tools/rxemu's models answering what the driver writes). Run by make_seeds.sh.
//
//   kivo_fuzz_seeds <corpus folder>

#include "audio/recorder/rec_file.h"
#include "audio/recorder/rec_object.h"
#include "database/definition/db_columns.h"
#include "database/definition/db_definition.h"
#include "database/definition/db_view_state.h"
#include "database/scan/scan_file.h"
#include "drivers/common/driver_files.h"
#include "drivers/common/testkit/fake_clock.h"
#include "drivers/common/testkit/fake_host.h"
#include "drivers/kivo_EK890/kivo_EK890_base.h"
#include "drivers/kivo_ft100d/kivo_ft100d_base.h"
#include "drivers/kivo_ftdx5000/kivo_ftdx5000_base.h"
#include "drivers/kivo_r8ab/r8ab_base.h"
#include "drivers/kivo_rx320/rx320_base.h"
#include "drivers/kivo_studio1/kivo_studio1_base.h"
#include "datawizard/imports/tests/list_fixtures.h"
#include "datawizard/imports/tests/station_list_fixture.h"
#include "datawizard/sources/tests/paradox_fixture.h"
#include "tools/rxemu/drake_r8_model.h"
#include "tools/rxemu/rs_ek890_model.h"
#include "tools/rxemu/studio1_model.h"
#include "tools/rxemu/tentec_rx320_model.h"
#include "tools/rxemu/yaesu_ft100d_model.h"
#include "tools/rxemu/yaesu_ftdx_model.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <exception>
#include <memory>

using namespace kivo;

namespace {

QString corpus;

void put(const QString& target, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(corpus + u'/' + target);
    QFile f(corpus + u'/' + target + u'/' + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", qPrintable(target), qPrintable(name));
        std::exit(1);
    }
}

// A seed named after its contents, so that equal replies are kept once.
void putByHash(const QString& target, const QByteArray& bytes)
{
    if (!bytes.isEmpty())
        put(target, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16)), bytes);
}

// ---- Drivers ----------------------------------------------------------------------------

// One session of a driver against its emulated receiver: connect, tune, every mode, the
// controls, signal reports and polls. Every answer of the model is a seed, and so is the
// whole session's stream.
template <class Protocol>
void driverSession(const QString& name, rxemu::ReceiverModel& model)
{
    drivers::testkit::FakeClock clock;
    auto host = drivers::testkit::FakeHost::create();
    auto protocol = std::make_shared<Protocol>(QStringLiteral("Seed"), clock);
    drivers::TDriverProtocol& p = *protocol;
    QByteArray pending, stream;
    host->onWrite = [&](const QByteArray& bytes) { pending += model.receive(bytes); };
    const auto pump = [&] {
        for (int round = 0; round < 50 && !pending.isEmpty(); ++round) {
            const QByteArray answer = std::exchange(pending, QByteArray());
            putByHash(QStringLiteral("driver_") + name, answer);
            stream += answer;
            try {
                if (p.serialMode() == drivers::smBytes)
                    p.receiveBytes(answer);
                else
                    p.receiveText(QString::fromLatin1(answer));
            } catch (const std::exception&) {
            }
        }
    };
    clock.onWait = [&](int) { pump(); };
    const auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 50) {
            try {
                clock.advance(50);
            } catch (const std::exception&) {
            }
            pump();
        }
    };
    const auto step = [&](auto&& body) {
        try {
            body();
        } catch (const std::exception&) {
        }
        pump();
        run(400);
    };
    step([&] {
        drivers::initDefaultTable(p.table());
        p.buildDefaults(p.table());
        p.table().recount();
        p.tableReady();
        p.setSerialSink(host.get());
        p.setEventsSink(host.get());
    });
    step([&] { p.connect(); });
    run(3000);
    step([&] { p.tune(7100000); });
    for (int mode = 1; mode <= 6; ++mode)
        step([&] { p.setMode(mode); });
    for (int control = 1; control <= p.table().ControlCount; ++control)
        step([&] { p.setControl(control, 2, 0); });
    step([&] { p.systemCommand(1, 1); });
    run(3000);
    step([&] { p.tune(15770000); });
    run(1000);
    put(QStringLiteral("driver_") + name, QStringLiteral("session"), stream);

    // The instance's files as the driver object writes them.
    const QString ctr = corpus + QStringLiteral("/control_table_file/") + name + QStringLiteral(".ctr");
    QDir().mkpath(corpus + QStringLiteral("/control_table_file"));
    drivers::saveControlTableFile(ctr, p.table());
    if (p.userSettingsSize() > 0)
        put(QStringLiteral("user_settings_file"), name + QStringLiteral(".usr"), p.userSettingsRecord());
    p.setSerialSink(nullptr);
    p.shutdown();
}

void drivers_()
{
    {
        rxemu::RsEk890Model model;
        driverSession<drivers::ek890::TEK890>(QStringLiteral("ek890"), model);
    }
    {
        rxemu::YaesuFt100dModel model;
        driverSession<drivers::ft100d::TFT100D>(QStringLiteral("ft100d"), model);
    }
    {
        rxemu::YaesuFtdxModel model(rxemu::YaesuFtdxModel::Model::FTDX5000);
        driverSession<drivers::ftdx5000::TFTDX5000>(QStringLiteral("ftdx5000"), model);
    }
    {
        rxemu::DrakeR8Model model(rxemu::DrakeR8Model::Model::R8B);
        driverSession<drivers::r8ab::TR8AB>(QStringLiteral("r8ab"), model);
    }
    {
        rxemu::TenTecRX320Model model;
        driverSession<drivers::rx320::TRX320>(QStringLiteral("rx320"), model);
    }
    {
        rxemu::Studio1Model model;
        driverSession<drivers::studio1::TStudio1>(QStringLiteral("studio1"), model);
    }
}

// ---- Table side files ---------------------------------------------------------------------

void tableFiles()
{
    using namespace database;
    TDBDefinition d;
    const struct {
        const char* name;
        std::uint8_t type;
        int width;
        int role;
    } fields[] = {{"FREQ", 3, 0, 0}, {"STATION", 1, 40, 2}, {"MODE", 1, 8, 1}, {"START", 5, 0, 3}, {"STOP", 5, 0, 4}};
    int n = 0;
    for (const auto& f : fields) {
        TDBFieldDef& e = d.Fields[n];
        e.Name = QString::fromLatin1(f.name);
        e.DisplayName = e.Name.toLower();
        e.FieldType = f.type;
        e.Width = f.width;
        e.Selected = 1;
        e.Displayed = 1;
        e.Role = f.role;
        e.IndexFields = e.Name;
        d.RoleField[f.role] = n;
        d.RoleFormat[f.role] = 1;
        ++n;
    }
    d.SelectedCount = n;
    d.Modes[0].Name = QStringLiteral("AM");
    d.Modes[0].ModeCode = 1;
    d.Modes[1].Name = QStringLiteral("USB");
    d.Modes[1].ModeCode = 2;
    const QByteArray current = EncodeDefinition(d);
    put(QStringLiteral("definition_file"), QStringLiteral("current.K00"), current);
    put(QStringLiteral("definition_file"), QStringLiteral("empty.K00"), EncodeDefinition(TDBDefinition()));
    // The older layout: the same entries, the roles and modes at their older places.
    QByteArray old = current.left(TDBDefinition::kOldSize);
    old.replace(TDBDefinition::kOldRoleFieldOffset, 44, current.mid(TDBDefinition::kRoleFieldOffset, 44));
    put(QStringLiteral("definition_file"), QStringLiteral("older.K00"), old);

    TDBViewState state = DefaultViewState({QStringLiteral("FREQ"), QStringLiteral("STATION")});
    put(QStringLiteral("view_state_file"), QStringLiteral("default.K20"), EncodeViewState(state));
    state.FilterText = QStringLiteral("FREQ > 5000\x11" "Frequency above 5 MHz");
    state.IndexName = QStringLiteral("STATION");
    state.WhatsOnNow = 1;
    put(QStringLiteral("view_state_file"), QStringLiteral("filtered.K20"), EncodeViewState(state));

    TGridColumns columns{{QStringLiteral("FREQ"), 80, QStringLiteral("kHz"), QStringLiteral("#ff0000")},
                         {QStringLiteral("STATION"), 200, QStringLiteral("Station"), QString()}};
    put(QStringLiteral("grid_columns_file"), QStringLiteral("two.col"), EncodeGridColumns(columns));
}

// ---- Scan and recorder files ------------------------------------------------------------

void scanFiles()
{
    scan::ScanFileContents c;
    c.settings.Description = QStringLiteral("Evening broadcasters");
    c.settings.Kind = 1;
    c.settings.Count = 3;
    c.settings.StartFrequency = 5900000;
    c.settings.Step = 5000;
    c.settings.DwellTime = 3;
    for (int i = 0; i < 3; ++i)
        c.channels.append({QStringLiteral("Channel %1").arg(i), i % 3, 6000000 + i * 5000, i != 1, 0});
    put(QStringLiteral("scan_file"), QStringLiteral("three.scn"), scan::encodeScanFile(c));
    put(QStringLiteral("scan_file"), QStringLiteral("empty.scn"), scan::encodeScanFile(scan::ScanFileContents()));
}

void recorderFiles()
{
    using namespace recorder;
    const QDateTime noon(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    TRecEventList events;
    auto e = std::make_unique<TK4RecObject>();
    e->SetWeekdayText(QStringLiteral("642"));
    e->SetFileName(QStringLiteral("log1"));
    e->SetLabel(QStringLiteral("Night"));
    e->SetFolder(QStringLiteral("/rec"));
    e->SetFrequencyText(QStringLiteral("6070;9400"));
    e->SetFirstFrequency(6070000);
    e->SetMode(TRecMode::LSB);
    e->SetRadios(kRecBothRadios);
    e->SetEventType(TRecEventType::MultiChannel);
    e->SetInterval(1000);
    e->SetSamples(30);
    e->SetEnabled(true);
    e->SetSampling(TRecSamplingKind::Peak);
    e->SetStart(noon);
    e->SetPreStart(noon.addSecs(-6 * 3600));
    e->SetDuration(-1);
    events.push_back(std::move(e));
    auto a = std::make_unique<TK4RecObject>();
    a->SetFileName(QStringLiteral("audio"));
    a->SetEventType(TRecEventType::Audio);
    a->SetStart(noon.addDays(1));
    a->SetDuration(600);
    events.push_back(std::move(a));
    put(QStringLiteral("recorder_events"), QStringLiteral("two.K81"), encodeEventFile(events));
    put(QStringLiteral("recorder_events"), QStringLiteral("none.K81"), encodeEventFile({}));
}

// ---- The data support wizard's sources (the import tests' fixture writers) ----------------

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void wizardFiles(const QString& work)
{
    using namespace dsi::fixtures;
    const QString dbf = work + QStringLiteral("/list.dbf");
    if (WriteStationList(dbf, 6))
        put(QStringLiteral("dbase_table"), QStringLiteral("stations.dbf"), fileBytes(dbf));

    FinewareRecordValues rec;
    rec.id = "ID-1";
    rec.start = "0930";
    rec.end = "1030";
    rec.abbr = "RNZ";
    rec.lang = "English";
    rec.country = "New Zealand";
    rec.notes = "Pacific";
    rec.target = "PAC";
    rec.slot[0] = {"9580.00", "Rangitaiki", "AM", "35", "100"};
    rec.slot[1] = {"11725.00", "Rangitaiki", "DR", "35", "50"};
    const QString fineware = work + QStringLiteral("/swupdate.dbf");
    if (WriteFinewareTable(fineware, {rec, rec}))
        put(QStringLiteral("fineware_list"), QStringLiteral("swupdate.dbf"), fileBytes(fineware));

    // An ILGRadio table: its columns and two stations.
    const QString ilg = work + QStringLiteral("/ilgradio.dbf");
    if (DBFHandle h = DBFCreateEx(QFile::encodeName(ilg).constData(), "LDID/87")) {
        const struct {
            const char* name;
            char type;
            int width, decimals;
        } columns[]{{"FREQ", 'N', 8, 1},     {"STATION", 'C', 40, 0}, {"LOCATION", 'C', 30, 0}, {"ITU", 'C', 3, 0},
                    {"LANGUAGE", 'C', 20, 0}, {"COUNTRY", 'C', 20, 0}, {"DAYS", 'C', 7, 0},      {"UTC", 'C', 9, 0},
                    {"LATI", 'C', 5, 0},      {"LONGI", 'C', 6, 0},    {"POWER", 'C', 6, 0},     {"REMARKS", 'C', 40, 0},
                    {"AZI", 'C', 3, 0},       {"NA", 'C', 2, 0},       {"CA", 'C', 2, 0},        {"SA", 'C', 2, 0},
                    {"EU", 'C', 2, 0},        {"AF", 'C', 2, 0},       {"ME", 'C', 2, 0},        {"AS", 'C', 2, 0},
                    {"AU", 'C', 2, 0},        {"PA", 'C', 2, 0},       {"STATUS", 'C', 1, 0},    {"MOD", 'C', 1, 0},
                    {"PROGRAM", 'C', 25, 0}};
        for (const auto& c : columns)
            DBFAddNativeFieldType(h, c.name, c.type, c.width, c.decimals);
        const char* rows[2][25]{{"6155.0", "Radio Austria", "Moosbrunn", "AUT", "German", "Austria", "1234567",
                                 "0930-1030", "4800N", "01627E", "100", "Relay", "315", "", "", "", "EU", "", "", "", "",
                                 "", "C", "D", "News"},
                                {"9580.0", "Radio Sweden", "Horby", "S", "English", "Sweden", "12345", "1900-2000",
                                 "5551N", "01340E", "500", "", "240", "NA", "", "", "", "", "", "", "", "", "C", "A",
                                 "Magazine"}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 25; ++c) {
                if (*rows[r][c])
                    DBFWriteAttributeDirectly(h, r, c, const_cast<char*>(rows[r][c]));
                else
                    DBFWriteNULLAttribute(h, r, c);
            }
        DBFClose(h);
        put(QStringLiteral("ilgradio_list"), QStringLiteral("ilgradio.dbf"), fileBytes(ilg));
    }

    QByteArray wham;
    wham += WhamLine({"1530", "WCKY", "Cincinnati", "OH", "US", "50000", "U", "39 06 00N", "084 30 00W"}) + "\r\n";
    wham += WhamLine({"0540", "CBT", "Grand Falls", "NL", "CA", "10000", "D", "48 56 00N", "055 39 00W"}) + "\r\n";
    put(QStringLiteral("whamlog_list"), QStringLiteral("WHAMLOG.DAT"), wham);

    // Paradox tables through pxlib: a plain one and one with a key and a code page.
    const QString px = work + QStringLiteral("/stations.db");
    const auto fill = [](pxdoc_t* doc, char* rec, int r, const QList<int>& o) {
        const QByteArray name = "Station " + QByteArray::number(r);
        PX_put_data_alpha(doc, rec + o[0], 12, const_cast<char*>(name.constData()));
        PX_put_data_long(doc, rec + o[1], 4, 6000 + 5 * r);
        PX_put_data_long(doc, rec + o[2], 4, 730000 + r);
    };
    writeDb(px, {{"NAME", pxfAlpha, 12}, {"KHZ", pxfLong, 4}, {"HEARD", pxfDate, 4}}, 5, fill);
    put(QStringLiteral("paradox_table"), QStringLiteral("plain.db"), fileBytes(px));
    QFile::remove(px);
    writeDb(px, {{"NAME", pxfAlpha, 12}, {"KHZ", pxfLong, 4}, {"HEARD", pxfDate, 4}}, 40, fill, 850, 1);
    put(QStringLiteral("paradox_table"), QStringLiteral("keyed.db"), fileBytes(px));

    // Memo files. A dBase one of both layouts' blocks (the dbase_memo target's tables point
    // to blocks 1, 2, 3, 5 and 9): dBase III texts ended by 1A 1A, a dBase IV block.
    QByteArray dbt(512, '\0');
    dbt[0] = 10;
    for (const QByteArray& text : {QByteArray("Heard at dusk\x1a\x1a"), QByteArray(600, 'm') + "\x1a\x1a"}) {
        dbt += text;
        dbt.append(QByteArray((512 - dbt.size() % 512) % 512, '\0'));
    }
    QByteArray block4("\xff\xff\x08\x00\x14\x00\x00\x00Fair signal.", 20);
    dbt += block4 + QByteArray(512 - block4.size(), '\0');
    put(QStringLiteral("dbase_memo"), QStringLiteral("memos.dbt"), dbt);

    // A Paradox blob file as pxlib writes it, led by the rows' pointers into it: a memo in
    // the record, one in a shared block, one in a block of its own, a blob.
    const QString blobTable = work + QStringLiteral("/blobs.db");
    const QString blobFile = work + QStringLiteral("/blobs.mb");
    const QList<QByteArray> memos{"In the record", QByteArray(200, 's'), QByteArray(5000, 'o'), {}};
    writeDb(blobTable, {{"NOTES", pxfMemoBLOb, 20}, {"PIC", pxfGraphic, 20}, {"DATA", pxfBLOb, 12}}, 4,
            [&](pxdoc_t* doc, char* rec, int r, const QList<int>& o) {
                if (!memos[r].isEmpty())
                    PX_put_data_blob(doc, rec + o[0], 20, const_cast<char*>(memos[r].constData()), int(memos[r].size()));
                if (r == 3)
                    PX_put_data_blob(doc, rec + o[2], 12, const_cast<char*>("\x01\x02\x03 bytes"), 9);
            },
            0, 0, blobFile);
    QByteArray pointers;
    if (pxdoc_t* doc = PX_new(); doc && PX_open_file(doc, QFile::encodeName(blobTable).constData()) == 0) {
        QByteArray record(52, '\0');
        for (int r = 0; r < 4; ++r) {
            PX_get_record(doc, r, record.data());
            pointers += record.mid(10, 10) + record.mid(30, 10) + record.mid(42, 10);
        }
        PX_close(doc);
        PX_delete(doc);
    }
    if (pointers.size() == 120)
        put(QStringLiteral("paradox_blob"), QStringLiteral("blobs.mb"), pointers + fileBytes(blobFile));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kivo_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    corpus = QString::fromLocal8Bit(argv[1]);
    tableFiles();
    scanFiles();
    recorderFiles();
    drivers_();
    const QString work = QDir::tempPath() + QStringLiteral("/kivo_fuzz_seeds");
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    wizardFiles(work);
    QDir(work).removeRecursively();
    return 0;
}
