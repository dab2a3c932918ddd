#pragma once

// A window and a set of steps for the tests of the clock and the update run: the host keeps
// what it is given, the steps write what they were asked into one journal (shared with the
// host) and answer at once with what the test set, or hold their answer until the test
// releases it.

#include "netcompanion/run/companion_run_host.h"
#include "netcompanion/run/companion_steps.h"

#include <QDateTime>
#include <QStringList>

#include <deque>
#include <functional>
#include <ostream>
#include <stdexcept>

// Texts and journals in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "{ " << l.join(QStringLiteral(" | ")).toStdString() << " }";
}

namespace kivo::net::test {

class FakeRunHost : public ICompanionRunHost {
public:
    explicit FakeRunHost(QStringList& journal)
        : journal_(journal)
    {
    }

    TRunSettings RunSettings() const override { return settings; }
    void SetLastPropagationUpdate(const QDateTime& utc) override
    {
        journal_ << QStringLiteral("last update");
        settings.LastPropagationUpdate = utc;
    }
    void SetLastClockSync(const QDateTime& utc) override
    {
        journal_ << QStringLiteral("last sync");
        settings.LastClockSync = utc;
    }
    void SetLastPropagationUpdateTime(const QDateTime& local) override
    {
        journal_ << QStringLiteral("registry time");
        registryTime = local;
    }
    QDateTime KeptUtc() const override { return kept; }
    void SetKeptUtc(const QDateTime& utc) override { kept = utc; }
    bool Standalone() const override { return standalone; }
    QString UserFolder() const override { return userFolder; }
    QStringList DeskLines() const override { return deskLines; }

    TRunSettings settings;
    QDateTime kept = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    QDateTime registryTime;
    bool standalone = true;
    QString userFolder;
    QStringList deskLines;

private:
    QStringList& journal_;
};

class FakeSteps : public ICompanionSteps {
public:
    explicit FakeSteps(QStringList& journal)
        : journal_(journal)
    {
    }

    int TimeServerCount() const override { return servers; }
    void SyncClock(int serverIndex, std::function<void(bool)> done) override
    {
        journal_ << QStringLiteral("sync %1").arg(serverIndex);
        answer(QStringLiteral("sync"), [=, this] { done(syncAnswer); });
    }
    void DownloadBulletins(std::function<void(bool)> done) override
    {
        journal_ << QStringLiteral("download");
        answer(QStringLiteral("download"), [=, this] { done(downloadAnswer); });
    }
    void ReadHFConditions(std::function<void(const QString&)> done) override
    {
        journal_ << QStringLiteral("hf");
        const QString summary = hfAnswers.empty() ? hfAnswer : hfAnswers.front();
        if (!hfAnswers.empty())
            hfAnswers.pop_front();
        answer(QStringLiteral("hf"), [=] { done(summary); });
    }
    void BuildReport(const QString& hfSummary) override
    {
        journal_ << QStringLiteral("report \"%1\"").arg(hfSummary);
        if (onBuild)
            onBuild();
        if (buildFails)
            throw std::runtime_error("Cannot create file \"propagation.txt\"");
    }
    bool ReportUploadOn() const override { return reportUpload; }
    bool LinksUploadOn() const override { return linksUpload; }
    void UploadReport(std::function<void()> done) override
    {
        journal_ << QStringLiteral("upload report");
        answer(QStringLiteral("upload report"), done);
    }
    void UploadLinks(std::function<void()> done) override
    {
        journal_ << QStringLiteral("upload links");
        answer(QStringLiteral("upload links"), done);
    }

    // Answers the oldest held step.
    void release()
    {
        auto next = std::move(held.front());
        held.pop_front();
        next();
    }

    int servers = 3;
    bool syncAnswer = true;
    bool downloadAnswer = true;
    QString hfAnswer = QStringLiteral("Global HF Propagation Conditions IPS   Low Latitude: Fair");
    std::deque<QString> hfAnswers; // taken first, one per read
    bool buildFails = false;
    std::function<void()> onBuild; // what building the report changes besides
    bool reportUpload = false;
    bool linksUpload = false;
    bool hold = false; // keep the answers until release()
    QStringList raises; // the steps ("sync", "download", "hf", "upload report", "upload links") that raise an error
    QStringList silent; // the steps that never answer
    std::deque<std::function<void()>> held;

private:
    void answer(const QString& step, std::function<void()> a)
    {
        if (raises.contains(step))
            throw std::runtime_error(step.toStdString() + " broke");
        if (silent.contains(step))
            return;
        if (hold)
            held.push_back(std::move(a));
        else
            a();
    }
    QStringList& journal_;
};

} // namespace kivo::net::test
