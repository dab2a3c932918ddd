#include "shell/config/k4_mainconfig.h"

#include "core/kivo4_common.h"
#include "platform/rtl/kivo_exceptions.h"
#include "platform/records/record_fields.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include "platform/records/date_time.h"

namespace kivo::shell {

using records::RecordReader;
using records::RecordWriter;

template <class F, class R>
void TDockSiteRec::fields(F& f, R& r)
{
    f(r.Count);
    f.shortStrings(r.Names, kDockNameLength);
    f.pad(2);
    f(r.Tops);
    f(r.Lefts);
    f(r.Slots);
}

template <class F, class R>
void TDatabaseEntryRec::fields(F& f, R& r)
{
    f.shortString(r.Path, kDatabasePathLength);
    f.pad(3);
    f(r.Top);
    f(r.Left);
    f(r.Bottom);
    f(r.Right);
    f(r.WindowState);
    f(r.Active);
    f.pad(2);
}

template <class F, class R>
void TMainConfigRec::fields(F& f, R& r)
{
    f(r.DockSites);
    f(r.Reopen);
    f.pad(740);
    f(r.ConfigPage);
    f(r.DistanceUnit);
    f.pad(3);
    f(r.HomeLat);
    f(r.HomeLon);
    f.shortString(r.HomeName, 32);
    f.pad(3);
    f(r.TargetLat);
    f(r.TargetLon);
    f.shortString(r.TargetName, 32);
    f(r.MapFlag);
    f(r.MapProjection);
    f(r.Reserved4715);
    f(r.Flux);
    f(r.SunspotNumber);
    f(r.KIndex);
    f(r.RxGain);
    f(r.NoiseClass);
    f.pad(3);
    f(r.TxGain);
    f(r.Power);
    f(r.StationFrequency);
    f(r.LongPath);
    f(r.UseCompanionValues);
    f(r.UseAverageFlux);
    f(r.MapShowDistance);
    f(r.MapPathDisplay);
    f(r.MapShowHome);
    f(r.MapShowAway);
    f(r.MapAuroraNorth);
    f(r.MapAuroraSouth);
    f.pad(3);
    f(r.PlacesFlux);
    f(r.PlacesSunspotNumber);
    f(r.PlacesKIndex);
    f(r.PlacesNoiseClass);
    f.pad(3);
    f(r.PlacesTxGain);
    f.pad(4);
    f(r.PlacesDate);
    f(r.PlacesHour);
    f(r.PlacesPower);
    f(r.PlacesFrequency);
    f(r.Reserved4804);
    f.shortString(r.PlacesCountry, 40);
    f.shortString(r.PlacesLocation, 30);
    f.pad(306);
    f(r.Radio1DisplayColor);
    f(r.Radio2DisplayColor);
    f(r.Radio1GraphColor);
    f(r.Radio2GraphColor);
    f(r.RecallFrequencies);
    f(r.RecallModes);
    f(r.ProgramUpdateMode);
    f(r.ProgramUpdateAsk);
    f.pad(3);
    f(r.PropagationUpdateMode);
    f(r.PropagationUpdateAsk);
    f.pad(3);
}

QByteArray encodeDockSite(const TDockSiteRec& rec)
{
    return records::encodeRecord(rec);
}

TDockSiteRec decodeDockSite(const QByteArray& bytes)
{
    return records::decodeRecordLoosely<TDockSiteRec>(bytes);
}

QByteArray encodeDatabaseEntry(const TDatabaseEntryRec& rec)
{
    return records::encodeRecord(rec);
}

TDatabaseEntryRec decodeDatabaseEntry(const QByteArray& bytes)
{
    return records::decodeRecordLoosely<TDatabaseEntryRec>(bytes);
}

QByteArray encodeDatabaseList(const TDatabaseList& list)
{
    RecordWriter w(TDatabaseEntryRec::Size * kDatabaseEntryCount);
    for (const TDatabaseEntryRec& e : list)
        records::writeRecord(w, e);
    return w.finish();
}

TDatabaseList decodeDatabaseList(const QByteArray& bytes)
{
    TDatabaseList list{};
    if (bytes.size() != TDatabaseEntryRec::Size * kDatabaseEntryCount)
        return list;
    RecordReader r(bytes);
    for (TDatabaseEntryRec& e : list)
        records::readRecord(r, e);
    return list;
}

QByteArray encodeMainConfig(const TMainConfigRec& c)
{
    return records::encodeRecord(c);
}

bool decodeMainConfig(const QByteArray& bytes, TMainConfigRec& out)
{
    auto c = records::decodeRecord<TMainConfigRec>(bytes);
    if (!c)
        return false;
    out = std::move(*c);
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
    // A new listener's map shows the station picked and the short path to it: with the away
    // point hidden and no path a row or a click seems to do nothing.
    c.MapPathDisplay = 1;
    c.MapShowHome = true;
    c.MapShowAway = true;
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
