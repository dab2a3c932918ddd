#include "shell/radio/k4_rx_options_list.h"

#include "platform/rtl/comma_text.h"

#include <optional>

namespace kivo::radio {

namespace {

// The kind whose prefix comes first in the name ("ck_login_name" is a check box); none
// without one.
std::optional<TRxOptionsList::Kind> kindOf(const QString& name)
{
    struct Prefix {
        const char* text;
        TRxOptionsList::Kind kind;
    };
    static const Prefix kPrefixes[] = {
        {"in_", TRxOptionsList::Text}, {"rg_", TRxOptionsList::RadioChoice}, {"ck_", TRxOptionsList::Check}};
    std::optional<TRxOptionsList::Kind> kind;
    qsizetype first = -1;
    for (const Prefix& p : kPrefixes) {
        const qsizetype at = name.indexOf(QLatin1String(p.text));
        if (at >= 0 && (first < 0 || at < first)) {
            first = at;
            kind = p.kind;
        }
    }
    return kind;
}

} // namespace

TRxOptionsList::TRxOptionsList(const QString& text)
    : original_(text)
    , entries_(rtl::fromCommaText(text))
{
    // Entries come in pairs, the option first and its caption second, so a caption is never
    // taken for an option whatever it says.
    for (int i = 0; i < entries_.size(); i += 2) {
        const QString& entry = entries_.at(i);
        const qsizetype eq = entry.indexOf(u'=');
        Option o;
        o.name = eq < 0 ? entry : entry.left(eq);
        o.value = eq < 0 ? QString() : entry.mid(eq + 1);
        const std::optional<Kind> kind = kindOf(o.name);
        if (!kind)
            continue;
        o.kind = *kind;
        o.caption = i + 1 < entries_.size() ? entries_.at(i + 1) : o.name;
        o.entry = i;
        options_.push_back(o);
    }
}

const TRxOptionsList::Option* TRxOptionsList::find(const QString& name) const
{
    for (const Option& o : options_)
        if (o.name == name)
            return &o;
    return nullptr;
}

void TRxOptionsList::write(int option, const QString& value)
{
    Option& o = options_[static_cast<std::size_t>(option)];
    if (o.value == value && entries_.at(o.entry).contains(u'='))
        return;
    o.value = value;
    entries_[o.entry] = o.name + u'=' + value;
    changed_ = true;
}

void TRxOptionsList::setValue(int option, const QString& value)
{
    if (option < 0 || option >= static_cast<int>(options_.size()))
        return;
    write(option, value);
}

void TRxOptionsList::selectRadio(int option, bool ticked)
{
    if (option < 0 || option >= static_cast<int>(options_.size()))
        return;
    for (int i = 0; i < static_cast<int>(options_.size()); ++i)
        if (options_[static_cast<std::size_t>(i)].kind == RadioChoice)
            write(i, QStringLiteral("N"));
    if (ticked)
        write(option, QStringLiteral("Y"));
}

QString TRxOptionsList::text() const
{
    return changed_ ? rtl::toCommaText(entries_) : original_;
}

} // namespace kivo::radio
