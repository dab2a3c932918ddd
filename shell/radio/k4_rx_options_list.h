#pragma once

// A driver's options text (GetOptionsSpec) as the options dialog edits it: a comma text
// (platform/rtl/comma_text.h) of pairs, an option entry ("name=value") followed by its caption.
// The name says what the dialog shows: "in_" a text field (the value is free text), "rg_" one
// choice of the radio group, "ck_" a check box (both "Y" or "N"). The R8 offers
//   "rg_R8A=N",R8A,"rg_R8B=Y",R8B,"rg_R8",R8,"ck_VHF=N","VHF Convertor Installed"
// (an entry without "=" has an empty value).
//
// The list keeps every entry in its place, also those it does not show, and gives back the
// text as the driver sent it until a value changes; after that it is the list written again in
// the same order. A damaged text loses nothing: an entry without a known prefix is kept as it
// came, and a last option without a caption is shown by its name.

#include <QString>
#include <QStringList>

#include <vector>

namespace kivo::radio {

class TRxOptionsList {
public:
    enum Kind { Text, RadioChoice, Check };

    struct Option {
        Kind kind = Text;
        QString name;    // before the first "="
        QString value;   // after it; empty without one
        QString caption; // the entry after the option; the name when the text ends first
        int entry = 0;   // the option's place in the list
    };

    TRxOptionsList() = default;
    explicit TRxOptionsList(const QString& text);

    // The options the dialog shows, in list order (text fields, radio choices and check boxes
    // mixed as they came).
    const std::vector<Option>& options() const { return options_; }
    const Option* find(const QString& name) const;

    // A text field's text, or "Y"/"N" of a check box; an index outside the options is ignored.
    void setValue(int option, const QString& value);
    void setChecked(int option, bool checked) { setValue(option, checked ? QStringLiteral("Y") : QStringLiteral("N")); }
    // A radio choice clicked: every radio choice becomes "N", then this one "Y" when `ticked`.
    void selectRadio(int option, bool ticked);
    static bool isYes(const QString& value) { return value == QLatin1String("Y"); }

    // The whole list as text: the text given while nothing changed, else written again.
    QString text() const;
    bool changed() const { return changed_; }

private:
    void write(int option, const QString& value);

    QString original_;
    QStringList entries_;
    std::vector<Option> options_;
    bool changed_ = false;
};

} // namespace kivo::radio
