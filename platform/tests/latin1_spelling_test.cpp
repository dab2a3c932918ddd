#include "platform/records/latin1_spelling.h"

#include <QList>

#include <gtest/gtest.h>

using kivo::records::Latin1Spelling;

TEST(Latin1Spelling, LettersOutsideLatin1LoseTheirMarksAsInThePlacesList)
{
    struct Case {
        const char* what;
        QString text;
        QString expected;
    };
    const QList<Case> cases{
        {"Latin-1 letters stay", u"Rádio Clube do Pará"_qs, u"Rádio Clube do Pará"_qs},
        {"a letter typed as letter and mark is composed", u"Ra\u0301dio"_qs, u"Rádio"_qs},
        {"macrons dropped", u"Rādio Clube do Parā"_qs, u"Radio Clube do Para"_qs},
        {"Polish, Czech, Romanian", u"Łódź Česká Rădăcini Țară"_qs, u"Lódz Ceská Radacini Tara"_qs},
        {"the spelling table", u"Œuvre ħ ı’s"_qs, u"OEuvre h i's"_qs},
        {"a lone mark is dropped", u"x\u0307\u0323"_qs, u"x"_qs},
        {"no spelling: ? as Latin-1 writing gives", u"Radio 北京"_qs, u"Radio ??"_qs},
        {"a character beyond the 16-bit range", u"A\U0001D400B"_qs, u"AAB"_qs},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Latin1Spelling(c.text), c.expected);
    }
}
