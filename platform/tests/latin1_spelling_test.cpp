#include "platform/records/latin1_spelling.h"

#include <QList>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using kivo::records::Latin1Spelling;

TEST(Latin1Spelling, LettersOutsideLatin1LoseTheirMarksAndOtherScriptsAreTransliterated)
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
        {"Cyrillic transliterated", u"Радио Маяк"_qs, u"Radio Maak"_qs},
        {"Greek with its accents", u"Ελληνική Ραδιοφωνία"_qs, u"Ellenike Radiophonia"_qs},
        {"Han in pinyin without tones", u"Radio 北京"_qs, u"Radio bei jing"_qs},
        {"scripts and Latin-1 letters mixed", u"Rádio Россия Łódź"_qs, u"Rádio Rossia Lódz"_qs},
        {"no spelling in any script: ? as Latin-1 writing gives", u"Radio ☎"_qs, u"Radio ?"_qs},
        {"a character beyond the 16-bit range", u"A\U0001D400B"_qs, u"AAB"_qs},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Latin1Spelling(c.text), c.expected);
    }
}

TEST(Latin1Spelling, TransliteratesOnSeveralThreadsAtOnce)
{
    // Scan lists are written by a worker while the window writes its own.
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 200; ++i)
                if (Latin1Spelling(u"Радио Маяк"_qs) != u"Radio Maak"_qs)
                    ++wrong;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
}
