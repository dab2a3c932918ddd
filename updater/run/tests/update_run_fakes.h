/*
 * Fakes of the update steps and of the run host for TUpdateRun tests. Each FakeSteps call that is
 * journalled appends one line to a journal it shares with FakeHost and the test, then answers from
 * public fields the test sets. Asynchronous answers go through answer(), which runs them at once
 * or, when hold is set, queues them for release() in the order they were asked. LoadList,
 * FileNeedsUpdate, Replace, ReplaceOwn, RecordVersions and RemoveTempFolder answer at once
 * whatever hold says. An Entry's hashes equal what HashFile returns for the same names, unless
 * badHash names the file.
 */
#pragma once

// Steps and a host for the tests of the update run: the steps write what they were asked into
// one journal and answer with what the test set (at once, or held until the test releases
// them); the host answers the question as the test set.

#include "updater/run/update_run_host.h"
#include "updater/run/update_steps.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <deque>
#include <functional>
#include <ostream>

// Lets gtest print QString values in quotes in its failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// Prints one item per line between braces, so a mismatched log or journal reads line by line.
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "{\n  " << l.join(QStringLiteral("\n  ")).toStdString() << "\n}";
}

namespace kivo::update::test {

// A hash the fakes give for a file, from its name: "hash:<name>" padded to 64 hex digits.
inline QString FakeHash(const QString& name)
{
    // Hex-encodes the UTF-8 name, pads it with 'a' to 64 characters and cuts it at 64. For
    // example, "main.cab" gives 6d61696e2e636162 followed by 48 'a's. Names that agree in their
    // first 32 bytes get the same hash.
    return QString::fromLatin1(QByteArray(name.toUtf8().toHex()).leftJustified(64, 'a').left(64));
}

// A list entry that names its CAB and hashes as the fakes make them.
inline TRunListEntry Entry(const QString& name, const QString& value, const QString& cab, bool reg = false)
{
    // Both hashes are what HashFile gives for that file name and CAB name, so verification passes
    // unless badHash says otherwise.
    return {name, value, cab, reg, FakeHash(name), FakeHash(cab)};
}

class FakeHost : public IUpdateRunHost {
public:
    explicit FakeHost(QStringList& journal)
        : journal_(journal)
    {
    }
    // Answers at once with answer, journalling "ask" so tests can check whether the user was
    // asked.
    void AskInstall(std::function<void(bool)> done) override
    {
        journal_ << QStringLiteral("ask");
        done(answer);
    }
    bool answer = true;

private:
    QStringList& journal_;
};

class FakeSteps : public IUpdateSteps {
public:
    explicit FakeSteps(QStringList& journal)
        : journal_(journal)
    {
    }

    void ListNames(const QString& folder, std::function<void(const TTransferResult&, const QStringList&)> done) override
    {
        journal_ << QStringLiteral("list ") + folder;
        // done is captured by copy and the fields through this, so a held listing answers with
        // listResult and listing as they are at release, not at the call.
        answer([=, this] { done(listResult, listing); });
    }
    void Get(const QString& folder, const QString& name, const QString& local,
             std::function<void(const TTransferResult&)> done) override
    {
        journal_ << QStringLiteral("get %1/%2 -> %3").arg(folder, name, local);
        TTransferResult result{true, {}, 0};
        // Each failed attempt uses up one of the name's failures, and the next Get after they are
        // spent succeeds. For example, 3 gives three failures and then success.
        if (getFailures.value(name) > 0) {
            getFailures[name]--;
            result = {false, QStringLiteral("transfer failed"), 0};
        }
        answer([=] { done(result); });
    }
    void Disconnect() override { journal_ << QStringLiteral("disconnect"); }

    TListLoad LoadList(const QString& listPath, const QString& signaturePath) override
    {
        journal_ << QStringLiteral("load %1 %2").arg(listPath, signaturePath);
        return load;
    }
    TRunDecision FileNeedsUpdate(const QString& newValue, const QString& name) override
    {
        if (decisionError.contains(name))
            return {false, {}, decisionError.value(name)};
        // A name in current is up to date and anything else is replaced. Nothing is journalled, so
        // tests see decisions only through the log line built here.
        const bool needs = !current.contains(name);
        return {needs, QStringLiteral("-%1 New:%2%3").arg(name, newValue, needs ? " Replace." : " Ok."), {}};
    }

    void HashFile(const QString& path, std::function<void(const QString&)> done) override
    {
        journal_ << QStringLiteral("hash ") + path;
        const QString name = path.section(QLatin1Char('/'), -1);
        // Looks up the last path segment, so CABs and extracted members are both checked in
        // badHash by bare name; a listed one hashes as "other".
        const QString hex = badHash.contains(name) ? FakeHash(QStringLiteral("other")) : FakeHash(name);
        answer([=] { done(hex); });
    }
    void ExtractMember(const QString& cab, const QString& member, const QString& folder,
                       std::function<void(bool, const QString&)> done) override
    {
        journal_ << QStringLiteral("extract %1 from %2 -> %3").arg(member, cab, folder);
        const bool ok = !missingMember.contains(member);
        answer([=] { done(ok, ok ? QString() : QStringLiteral("The CAB holds no member ") + member); });
    }

    void CloseProgram(TSuiteProgram program, std::function<void()> closing, std::function<void(TCloseResult)> done) override
    {
        const TCloseResult result = program == TSuiteProgram::Main ? mainClose : companionClose;
        journal_ << QStringLiteral("close ") + Name(program);
        // closing is called unless the result is NotRunning, before the answer, which may be held.
        if (result != TCloseResult::NotRunning)
            closing();
        answer([=] { done(result); });
    }
    void RestartProgram(TSuiteProgram program) override { journal_ << QStringLiteral("restart ") + Name(program); }

    TReplaceResult Replace(const QString& source, const QString& name) override
    {
        journal_ << QStringLiteral("replace %1 <- %2").arg(name, source);
        if (replaceError.contains(name))
            return {false, replaceError.value(name), false};
        // The third field is true unless the name is in timesLost.
        return {true, 0, !timesLost.contains(name)};
    }
    TReplaceResult ReplaceOwn(const QString& source) override
    {
        journal_ << QStringLiteral("replace own <- ") + source;
        // A nonzero ownError is returned as the failure code; 0 means success.
        if (ownError)
            return {false, ownError, false};
        return {true, 0, true};
    }
    bool RecordVersions(const std::vector<std::pair<QString, QString>>& versions) override
    {
        QStringList line;
        for (const auto& [name, version] : versions)
            line << name + "=" + version;
        journal_ << QStringLiteral("versions ") + line.join(' ');
        return versionsOk;
    }
    void Register(const QString& name, std::function<void(bool, const QString&)> done) override
    {
        journal_ << QStringLiteral("register ") + name;
        const bool ok = !registerError.contains(name);
        // ok is fixed at the call, but the error text is read from registerError through this at
        // release time.
        answer([=, this] { done(ok, ok ? QString() : registerError.value(name)); });
    }
    bool RemoveTempFolder() override
    {
        journal_ << QStringLiteral("remove temp");
        return tempRemoved;
    }

    static QString Name(TSuiteProgram p) { return p == TSuiteProgram::Main ? "kivo4" : "kivo4net"; }

    // Answers the oldest held step.
    void release()
    {
        // held must not be empty. The step is popped before it runs, so its answer can queue
        // further held steps.
        auto next = std::move(held.front());
        held.pop_front();
        next();
    }

    TTransferResult listResult{true, {}, 0};
    QStringList listing;
    // A count of failed attempts per name, used up one per Get.
    QMap<QString, int> getFailures; // name -> failures before it arrives
    TListLoad load;
    QMap<QString, QString> decisionError;
    QSet<QString> current; // installed files that are up to date
    QSet<QString> badHash; // files (CABs or members) whose hash differs from the list's
    QSet<QString> missingMember;
    TCloseResult mainClose = TCloseResult::NotRunning;
    TCloseResult companionClose = TCloseResult::NotRunning;
    QMap<QString, int> replaceError;
    QSet<QString> timesLost;
    int ownError = 0;
    bool versionsOk = true;
    QMap<QString, QString> registerError;
    bool tempRemoved = true;
    // While true, asynchronous answers wait in held until release().
    bool hold = false;
    std::deque<std::function<void()>> held;

private:
    void answer(std::function<void()> a)
    {
        if (hold)
            held.push_back(std::move(a));
        else
            a();
    }
    QStringList& journal_;
};

} // namespace kivo::update::test
