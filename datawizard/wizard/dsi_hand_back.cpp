/*
 * Parses the program's switches and tracks which bus caller the wizard serves: request attaches
 * one caller, and closeRequested turns the first close of a bus-started wizard into a hand-back.
 */
#include "datawizard/wizard/dsi_hand_back.h"

namespace kivo::dsi {

TDsiStart TDsiStart::parse(const QStringList& arguments)
{
    TDsiStart start;
    // The loop starts at 1, skipping the program name. Arguments without a leading '/' or '-',
    // bare prefixes and unknown words are ignored.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a.size() < 2 || (a[0] != QLatin1Char('/') && a[0] != QLatin1Char('-')))
            continue;
        // "--automation" reads as "-automation".
        const QString word = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1).toUpper();
        if (word == QLatin1String("REGSERVER") || word == QLatin1String("UNREGSERVER"))
            start.Registration = true;
        else if (word == QLatin1String("AUTOMATION") || word == QLatin1String("EMBEDDING"))
            start.ByBus = true;
    }
    return start;
}

TDsiHandBack::TRequest TDsiHandBack::request(int code, const QString& sender)
{
    if (code != 800)
        return TRequest::Ignored;
    if (!caller_.isEmpty() && caller_ != sender)
        return TRequest::Refused;
    // A repeat request from the same caller clears handedBack_, so the next close hands back
    // again.
    caller_ = sender;
    handedBack_ = false;
    return TRequest::Attached;
}

TDsiHandBack::TClose TDsiHandBack::closeRequested()
{
    // After one hand-back, a further close really closes.
    if (!startedByBus_ || handedBack_)
        return TClose::Close;
    handedBack_ = true;
    return TClose::HandBack;
}

QString NewlyCreatedValue(const QString& latestDatabase, bool openInKivo)
{
    return openInKivo ? latestDatabase : QString();
}

} // namespace kivo::dsi
