#include "shell/main/k4_mainconfig.h"

#include "shell/common/kivo4_common.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/records/le_codec.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "platform/records/date_time.h"

namespace kivo::shell {

using records::RecordReader;
using records::RecordWriter;

namespace {

void writeDockSite(RecordWriter& w, const TDockSiteRec& rec)
{
    const int start = w.offset();
    w.i32(rec.Count);
    for (const QString& name : rec.Names)
        w.shortString(name, kDockNameLength);
    w.zeros(2);
    for (std::int32_t v : rec.Tops)
        w.i32(v);
    for (std::int32_t v : rec.Lefts)
        w.i32(v);
    for (std::int32_t v : rec.Slots)
        w.i32(v);
    Q_ASSERT(w.offset() - start == TDockSiteRec::Size);
    Q_UNUSED(start);
}

TDockSiteRec readDockSite(RecordReader& r)
{
    TDockSiteRec rec;
    rec.Count = r.i32();
    for (QString& name : rec.Names)
        name = r.shortString(kDockNameLength);
    r.skip(2);
    for (std::int32_t& v : rec.Tops)
        v = r.i32();
    for (std::int32_t& v : rec.Lefts)
        v = r.i32();
    for (std::int32_t& v : rec.Slots)
        v = r.i32();
    return rec;
}

void writeDatabaseEntry(RecordWriter& w, const TDatabaseEntryRec& rec)
{
    w.shortString(rec.Path, kDatabasePathLength);
    w.zeros(3);
    w.i32(rec.Top);
    w.i32(rec.Left);
    w.i32(rec.Bottom);
    w.i32(rec.Right);
    w.u8(rec.WindowState);
    w.boolean(rec.Active);
    w.zeros(2);
}

TDatabaseEntryRec readDatabaseEntry(RecordReader& r)
{
    TDatabaseEntryRec rec;
    rec.Path = r.shortString(kDatabasePathLength);
    r.skip(3);
    rec.Top = r.i32();
    rec.Left = r.i32();
    rec.Bottom = r.i32();
    rec.Right = r.i32();
    rec.WindowState = r.u8();
    rec.Active = r.boolean();
    r.skip(2);
    return rec;
}

} // namespace

QByteArray encodeDockSite(const TDockSiteRec& rec)
{
    RecordWriter w(TDockSiteRec::Size);
    writeDockSite(w, rec);
    return w.finish();
}

TDockSiteRec decodeDockSite(const QByteArray& bytes)
{
    RecordReader r(bytes);
    return readDockSite(r);
}

QByteArray encodeDatabaseEntry(const TDatabaseEntryRec& rec)
{
    RecordWriter w(TDatabaseEntryRec::Size);
    writeDatabaseEntry(w, rec);
    return w.finish();
}

TDatabaseEntryRec decodeDatabaseEntry(const QByteArray& bytes)
{
    RecordReader r(bytes);
    return readDatabaseEntry(r);
}

QByteArray encodeDatabaseList(const TDatabaseList& list)
{
    RecordWriter w(TDatabaseEntryRec::Size * kDatabaseEntryCount);
    for (const TDatabaseEntryRec& e : list)
        writeDatabaseEntry(w, e);
    return w.finish();
}

TDatabaseList decodeDatabaseList(const QByteArray& bytes)
{
    TDatabaseList list{};
    if (bytes.size() != TDatabaseEntryRec::Size * kDatabaseEntryCount)
        return list;
    RecordReader r(bytes);
    for (TDatabaseEntryRec& e : list)
        e = readDatabaseEntry(r);
    return list;
}

QByteArray encodeMainConfig(const TMainConfigRec& c)
{
    RecordWriter w(TMainConfigRec::Size);
    for (const TDockSiteRec& site : c.DockSites)
        writeDockSite(w, site);
    for (const TDatabaseEntryRec& e : c.Reopen)
        writeDatabaseEntry(w, e);
    w.zeros(740);
    w.i32(c.ConfigPage);
    w.u8(c.DistanceUnit);
    w.zeros(3);
    w.i32(c.HomeLat);
    w.i32(c.HomeLon);
    w.shortString(c.HomeName, 32);
    w.zeros(3);
    w.i32(c.TargetLat);
    w.i32(c.TargetLon);
    w.shortString(c.TargetName, 32);
    w.u8(c.MapFlag);
    w.u8(c.MapProjection);
    w.u8(c.Reserved4715);
    w.i32(c.Flux);
    w.i32(c.SunspotNumber);
    w.i32(c.KIndex);
    w.i32(c.RxGain);
    w.u8(c.NoiseClass);
    w.zeros(3);
    w.i32(c.TxGain);
    w.i32(c.Power);
    w.i32(c.StationFrequency);
    w.boolean(c.LongPath);
    w.boolean(c.UseCompanionValues);
    w.boolean(c.UseAverageFlux);
    w.boolean(c.MapShowDistance);
    w.u8(c.MapPathDisplay);
    w.boolean(c.MapShowHome);
    w.boolean(c.MapShowAway);
    w.boolean(c.MapAuroraNorth);
    w.boolean(c.MapAuroraSouth);
    w.zeros(3);
    w.i32(c.PlacesFlux);
    w.i32(c.PlacesSunspotNumber);
    w.i32(c.PlacesKIndex);
    w.u8(c.PlacesNoiseClass);
    w.zeros(3);
    w.i32(c.PlacesTxGain);
    w.zeros(4);
    w.f64(c.PlacesDate);
    w.i32(c.PlacesHour);
    w.i32(c.PlacesPower);
    w.i32(c.PlacesFrequency);
    w.u8(c.Reserved4804[0]);
    w.u8(c.Reserved4804[1]);
    w.shortString(c.PlacesCountry, 40);
    w.shortString(c.PlacesLocation, 30);
    w.zeros(306);
    w.u32(c.Radio1DisplayColor);
    w.u32(c.Radio2DisplayColor);
    w.u32(c.Radio1GraphColor);
    w.u32(c.Radio2GraphColor);
    for (std::int32_t v : c.RecallFrequencies)
        w.i32(v);
    for (std::int32_t v : c.RecallModes)
        w.i32(v);
    w.i32(c.ProgramUpdateMode);
    w.boolean(c.ProgramUpdateAsk);
    w.zeros(3);
    w.i32(c.PropagationUpdateMode);
    w.boolean(c.PropagationUpdateAsk);
    w.zeros(3);
    return w.finish();
}

bool decodeMainConfig(const QByteArray& bytes, TMainConfigRec& out)
{
    if (bytes.size() != TMainConfigRec::Size)
        return false;
    RecordReader r(bytes);
    TMainConfigRec c;
    for (TDockSiteRec& site : c.DockSites)
        site = readDockSite(r);
    for (TDatabaseEntryRec& e : c.Reopen)
        e = readDatabaseEntry(r);
    r.skip(740);
    c.ConfigPage = r.i32();
    c.DistanceUnit = r.u8();
    r.skip(3);
    c.HomeLat = r.i32();
    c.HomeLon = r.i32();
    c.HomeName = r.shortString(32);
    r.skip(3);
    c.TargetLat = r.i32();
    c.TargetLon = r.i32();
    c.TargetName = r.shortString(32);
    c.MapFlag = r.u8();
    c.MapProjection = r.u8();
    c.Reserved4715 = r.u8();
    c.Flux = r.i32();
    c.SunspotNumber = r.i32();
    c.KIndex = r.i32();
    c.RxGain = r.i32();
    c.NoiseClass = r.u8();
    r.skip(3);
    c.TxGain = r.i32();
    c.Power = r.i32();
    c.StationFrequency = r.i32();
    c.LongPath = r.boolean();
    c.UseCompanionValues = r.boolean();
    c.UseAverageFlux = r.boolean();
    c.MapShowDistance = r.boolean();
    c.MapPathDisplay = r.u8();
    c.MapShowHome = r.boolean();
    c.MapShowAway = r.boolean();
    c.MapAuroraNorth = r.boolean();
    c.MapAuroraSouth = r.boolean();
    r.skip(3);
    c.PlacesFlux = r.i32();
    c.PlacesSunspotNumber = r.i32();
    c.PlacesKIndex = r.i32();
    c.PlacesNoiseClass = r.u8();
    r.skip(3);
    c.PlacesTxGain = r.i32();
    r.skip(4);
    c.PlacesDate = r.f64();
    c.PlacesHour = r.i32();
    c.PlacesPower = r.i32();
    c.PlacesFrequency = r.i32();
    c.Reserved4804[0] = r.u8();
    c.Reserved4804[1] = r.u8();
    c.PlacesCountry = r.shortString(40);
    c.PlacesLocation = r.shortString(30);
    r.skip(306);
    c.Radio1DisplayColor = r.u32();
    c.Radio2DisplayColor = r.u32();
    c.Radio1GraphColor = r.u32();
    c.Radio2GraphColor = r.u32();
    for (std::int32_t& v : c.RecallFrequencies)
        v = r.i32();
    for (std::int32_t& v : c.RecallModes)
        v = r.i32();
    c.ProgramUpdateMode = r.i32();
    c.ProgramUpdateAsk = r.boolean();
    r.skip(3);
    c.PropagationUpdateMode = r.i32();
    c.PropagationUpdateAsk = r.boolean();
    r.skip(3);
    if (!r.ok() || !r.atEnd())
        return false;
    out = std::move(c);
    return true;
}

void SetConfigDefaults(TMainConfigRec& c)
{
    c.DockSites = TDockLayout{};
    c.Reopen = TDatabaseList{};
    c.ConfigPage = 0;
    c.DistanceUnit = 1;
    c.HomeLat = 51;
    c.HomeLon = -115;
    c.HomeName = QStringLiteral("Calgary");
    c.TargetLat = -999;
    c.TargetLon = -999;
    c.TargetName.clear();
    c.MapFlag = 1;
    c.MapProjection = 0;
    c.Reserved4715 = 1;
    c.Flux = 100;
    c.SunspotNumber = SunspotNumberFromFlux(100);
    c.KIndex = 1;
    c.RxGain = 0;
    c.NoiseClass = 1;
    c.TxGain = 0;
    c.Power = 0;
    c.StationFrequency = 0;
    c.LongPath = false;
    c.UseCompanionValues = false;
    c.UseAverageFlux = false;
    c.MapShowDistance = false;
    c.MapPathDisplay = 0;
    c.MapShowHome = true;
    c.MapShowAway = false;
    c.MapAuroraNorth = false;
    c.MapAuroraSouth = false;
    c.PlacesFlux = 100;
    c.PlacesSunspotNumber = SunspotNumberFromFlux(100);
    c.PlacesKIndex = 1;
    c.PlacesNoiseClass = 1;
    c.PlacesTxGain = 0;
    c.PlacesDate = records::toDayCount(QDateTime(QDate(2000, 6, 1), QTime(0, 0)));
    c.PlacesHour = 12;
    c.PlacesPower = 100000;
    c.PlacesFrequency = 10000000;
    c.Reserved4804 = {1, 1};
    c.PlacesCountry.clear();
    c.PlacesLocation.clear();
    c.Radio1DisplayColor = 0x0000FFFF;
    c.Radio2DisplayColor = 0x00FFFF00;
    c.Radio1GraphColor = 0x00808080;
    c.Radio2GraphColor = 0x00808080;
    c.RecallFrequencies = {};
    c.RecallModes = {};
    c.ProgramUpdateMode = 0;
    c.ProgramUpdateAsk = true;
    c.PropagationUpdateMode = 0;
    c.PropagationUpdateAsk = true;
}

} // namespace kivo::shell
