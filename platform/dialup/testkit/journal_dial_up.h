#pragma once

// A dial-up in front of another that writes each call and each answer into a journal, so
// that a run's test sees when it dialled and hung up among its other steps (and that it did
// not).

#include "platform/dialup/dial_up.h"

#include <QStringList>

namespace kivo::dialup::test {

class JournalDialUp : public IDialUp {
public:
    JournalDialUp(IDialUp& inner, QStringList& journal)
        : inner_(inner)
        , journal_(journal)
    {
    }

    void Dial(std::function<void(const TDialResult&)> done) override
    {
        journal_ << QStringLiteral("dial");
        inner_.Dial([this, done = std::move(done)](const TDialResult& r) {
            static const char* const outcomes[] = {"nothing to dial", "no service", "dialled", "failed"};
            journal_ << QStringLiteral("dial: %1").arg(QLatin1String(outcomes[static_cast<int>(r.Outcome)]));
            done(r);
        });
    }
    void HangUp(const TDialResult& dialled, std::function<void(const QString&)> done) override
    {
        journal_ << QStringLiteral("hang up \"%1\"").arg(dialled.Connection);
        inner_.HangUp(dialled, [this, done = std::move(done)](const QString& error) {
            journal_ << (error.isEmpty() ? QStringLiteral("hung up") : QStringLiteral("not hung up: ") + error);
            done(error);
        });
    }

private:
    IDialUp& inner_;
    QStringList& journal_;
};

} // namespace kivo::dialup::test
