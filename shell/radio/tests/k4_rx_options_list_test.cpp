// A driver's options text as the options dialog reads, edits and gives it back.

#include "shell/radio/k4_rx_options_list.h"

#include "platform/rtl/comma_text.h"
#include "shell/radio/tests/radio_test_support.h"

#include <gtest/gtest.h>

using kivo::radio::TRxOptionsList;

namespace {

// The R8 driver's text.
const QString kR8 = QStringLiteral(R"("rg_R8A=N",R8A,"rg_R8B=Y",R8B,"rg_R8",R8,"ck_VHF=N","VHF Convertor Installed")");

// An option as "kind name=value|caption", kinds t (text), r (radio), c (check).
QStringList describe(const TRxOptionsList& list)
{
    QStringList out;
    for (const TRxOptionsList::Option& o : list.options()) {
        const char kind = o.kind == TRxOptionsList::Text ? 't' : o.kind == TRxOptionsList::RadioChoice ? 'r' : 'c';
        out << QStringLiteral("%1 %2=%3|%4").arg(QLatin1Char(kind)).arg(o.name, o.value, o.caption);
    }
    return out;
}

struct ReadCase {
    const char* what;
    QString text;
    QStringList options;
};

} // namespace

TEST(RxOptionsList, ReadsTheOptionsOfATextAndGivesItBackUnchanged)
{
    const ReadCase cases[] = {
        {"the R8", kR8, {"r rg_R8A=N|R8A", "r rg_R8B=Y|R8B", "r rg_R8=|R8", "c ck_VHF=N|VHF Convertor Installed"}},
        {"a text field with a comma and quotes in its value and caption",
         R"("in_Port=/dev/ttyS0,9600","Port, ""as named""",ck_X=Y,X)",
         {"t in_Port=/dev/ttyS0,9600|Port, \"as named\"", "c ck_X=Y|X"}},
        {"a prefix inside the name", R"(my_in_host=a,Host,ck_login_name=Y,Login)",
         {"t my_in_host=a|Host", "c ck_login_name=Y|Login"}},
        {"a value with '='", R"(in_Key=a=b,Key)", {"t in_Key=a=b|Key"}},
        {"entries without a prefix are kept but not shown", R"(speed=2,Speed,ck_A=N,A)", {"c ck_A=N|A"}},
        {"a caption that looks like an option stays a caption", R"(ck_A=Y,in_B=1)", {"c ck_A=Y|in_B=1"}},
        {"no prefix at all", R"(alpha,beta,gamma)", {}},
        {"empty", QString(), {}},
        {"blanks between entries", R"( ck_A=Y , "Option A" )", {"c ck_A=Y|Option A"}},
        // Damaged texts lose nothing and show what they can.
        {"the last option without a caption", R"(ck_A=Y,A,ck_B=N)", {"c ck_A=Y|A", "c ck_B=N|ck_B"}},
        {"a quote that is never closed", R"(ck_A=Y,"Option A)", {"c ck_A=Y|Option A"}},
        {"a trailing comma", R"(ck_A=Y,)", {"c ck_A=Y|"}},
        {"empty entries", R"(,,ck_A=N,A)", {"c ck_A=N|A"}},
    };
    for (const ReadCase& c : cases) {
        const TRxOptionsList list(c.text);
        EXPECT_EQ(describe(list), c.options) << c.what;
        EXPECT_EQ(list.text(), c.text) << c.what << ": unchanged until edited";
        EXPECT_FALSE(list.changed()) << c.what;
    }
}

TEST(RxOptionsList, TheRadioGroupIsExclusiveAndTheTextIsWrittenInTheSameOrder)
{
    TRxOptionsList list(kR8);
    list.selectRadio(2, true); // "R8"
    EXPECT_TRUE(list.changed());
    EXPECT_EQ(list.text(), R"(rg_R8A=N,R8A,rg_R8B=N,R8B,rg_R8=Y,R8,ck_VHF=N,"VHF Convertor Installed")");
    list.setChecked(3, true);
    EXPECT_EQ(list.text(), R"(rg_R8A=N,R8A,rg_R8B=N,R8B,rg_R8=Y,R8,ck_VHF=Y,"VHF Convertor Installed")");

    // Two radio choices: ticking the second sets the first to "N".
    TRxOptionsList two(QStringLiteral("rg_A=Y,A,rg_B=N,B,ck_C=Y,C"));
    two.selectRadio(1, true);
    EXPECT_EQ(two.text(), "rg_A=N,A,rg_B=Y,B,ck_C=Y,C");
    // A radio choice that is not ticked leaves none ticked.
    two.selectRadio(0, false);
    EXPECT_EQ(two.text(), "rg_A=N,A,rg_B=N,B,ck_C=Y,C");
}

TEST(RxOptionsList, AnEditedTextFieldIsQuotedWhereItMustBeAndReadsBack)
{
    TRxOptionsList list(QStringLiteral(R"(in_Name=old,"Receiver name",skip=1,Skip)"));
    list.setValue(0, QStringLiteral(R"(Den's "big" rig, loft)"));
    const QString text = list.text();
    EXPECT_EQ(text, R"("in_Name=Den's ""big"" rig, loft","Receiver name",skip=1,Skip)");
    const TRxOptionsList again(text);
    ASSERT_EQ(again.options().size(), 1u);
    EXPECT_EQ(again.options()[0].value, R"(Den's "big" rig, loft)");
    EXPECT_EQ(kivo::rtl::fromCommaText(text).at(2), "skip=1") << "the entry it does not show is kept";

    // Indexes outside the options change nothing.
    TRxOptionsList same(kR8);
    same.setValue(7, QStringLiteral("Y"));
    same.selectRadio(-1, true);
    EXPECT_EQ(same.text(), kR8);
    EXPECT_FALSE(same.changed());
}
