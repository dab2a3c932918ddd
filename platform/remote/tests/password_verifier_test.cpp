/*
 * Tests PasswordVerifier. A verifier made from a password holds a salt, and it accepts only proofs
 * that answer() computes from the same password, salt, iteration count and challenge message. Its
 * serverSignature must match the expectedServerSignature that answer() returns. The verifier also
 * round-trips through a '$'-separated setting text that fromText must refuse when damaged.
 * sameSecret, the byte comparison behind these checks, is tested on its own.
 */
#include "platform/remote/password_verifier.h"

#include <QStringList>

#include <gtest/gtest.h>

using kivo::remote::PasswordVerifier;

namespace {
// The setting-text test expects this count to be written as 1000.
constexpr int kIterations = PasswordVerifier::kMinIterations;
// The challenge both ends sign. verify and answer must be given the same bytes for a proof to
// match.
const QByteArray kMessage = "server nonce + client nonce";
} // namespace

TEST(PasswordVerifier, AcceptsTheRightPasswordOnly)
{
    const auto v = PasswordVerifier::make(QStringLiteral("sécret"), kIterations);
    EXPECT_TRUE(v.verify(kMessage, PasswordVerifier::answer(QStringLiteral("sécret"), v.salt(), kIterations, kMessage).proof));
    // A changed capital letter, a trailing space and an empty password must each fail.
    for (const QString& wrong : {QStringLiteral("Sécret"), QStringLiteral("sécret "), QString()})
        EXPECT_FALSE(v.verify(kMessage, PasswordVerifier::answer(wrong, v.salt(), kIterations, kMessage).proof));
    // A proof made for another challenge is worth nothing (no replay).
    EXPECT_FALSE(v.verify("another challenge", PasswordVerifier::answer("sécret", v.salt(), kIterations, kMessage).proof));
    // A proof of only 5 bytes is refused.
    EXPECT_FALSE(v.verify(kMessage, QByteArray(5, 'x')));
}

// The comparison itself: secrets that differ in one byte anywhere are different, so a check
// that looked at part of them only (the last byte, the first) is caught.
TEST(PasswordVerifier, SecretsThatDifferInAnyOneByteAreNotTheSame)
{
    // A proof from a fixed 16-byte salt serves as a secret exactly kKeyBytes long, so the
    // positions flipped below all fall inside it.
    const QByteArray secret = PasswordVerifier::answer(QStringLiteral("pw"), QByteArray(16, 's'), kIterations, kMessage).proof;
    ASSERT_EQ(secret.size(), PasswordVerifier::kKeyBytes);
    EXPECT_TRUE(kivo::remote::sameSecret(secret, secret));
    // Two empty arrays compare as equal.
    EXPECT_TRUE(kivo::remote::sameSecret(QByteArray(), QByteArray()));
    const struct {
        const char* where;
        qsizetype at;
    } places[] = {{"first", 0}, {"middle", PasswordVerifier::kKeyBytes / 2}, {"last", PasswordVerifier::kKeyBytes - 1}};
    for (const auto& p : places) {
        // Flips the lowest bit, the highest bit and all eight bits at each position.
        for (const char flip : {'\x01', '\x80', '\xFF'}) {
            QByteArray other = secret;
            other[p.at] = static_cast<char>(other[p.at] ^ flip);
            EXPECT_FALSE(kivo::remote::sameSecret(secret, other)) << p.where << " byte, xor " << int(static_cast<unsigned char>(flip));
            // Both argument orders are checked, so the comparison must not depend on which side
            // comes first.
            EXPECT_FALSE(kivo::remote::sameSecret(other, secret)) << p.where;
        }
    }
    // A prefix or a longer text is not the secret either.
    EXPECT_FALSE(kivo::remote::sameSecret(secret, secret.left(secret.size() - 1)));
    // A trailing zero byte must still count as a difference.
    EXPECT_FALSE(kivo::remote::sameSecret(secret, secret + '\0'));
    EXPECT_FALSE(kivo::remote::sameSecret(secret, QByteArray()));
}

// A login proof changed in its first, a middle or its last byte is refused.
TEST(PasswordVerifier, AProofChangedInAnyOneByteIsRefused)
{
    const auto v = PasswordVerifier::make(QStringLiteral("pw"), kIterations);
    const QByteArray proof = PasswordVerifier::answer(QStringLiteral("pw"), v.salt(), kIterations, kMessage).proof;
    ASSERT_TRUE(v.verify(kMessage, proof));
    // The first, middle and last bytes; flipping the lowest bit of any one of them must make the
    // proof fail.
    for (const qsizetype at : {qsizetype(0), qsizetype(PasswordVerifier::kKeyBytes / 2), qsizetype(PasswordVerifier::kKeyBytes - 1)}) {
        QByteArray wrong = proof;
        wrong[at] = static_cast<char>(wrong[at] ^ 0x01);
        EXPECT_FALSE(v.verify(kMessage, wrong)) << at;
    }
}

TEST(PasswordVerifier, TheServerProvesThatItHoldsTheVerifier)
{
    const auto v = PasswordVerifier::make(QStringLiteral("pw"), kIterations);
    const auto answer = PasswordVerifier::answer(QStringLiteral("pw"), v.salt(), kIterations, kMessage);
    EXPECT_EQ(v.serverSignature(kMessage), answer.expectedServerSignature);
    // A second verifier from the same password has its own salt, and its signature must not match
    // the first one's.
    const auto other = PasswordVerifier::make(QStringLiteral("pw"), kIterations); // another salt
    EXPECT_NE(other.serverSignature(kMessage), answer.expectedServerSignature);
}

TEST(PasswordVerifier, TheSettingTextHoldsNoPasswordAndReadsBack)
{
    const auto v = PasswordVerifier::make(QStringLiteral("hunter2"), kIterations);
    const QString text = v.toText();
    // The stored text must not contain the password itself.
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("scram-sha-256$1000$")));
    const auto back = PasswordVerifier::fromText(text);
    ASSERT_TRUE(back);
    // Reading the text back and writing it again gives the same text.
    EXPECT_EQ(back->toText(), text);
    // The verifier read back keeps its salt, since a proof made with back->salt() is accepted.
    EXPECT_TRUE(back->verify(kMessage, PasswordVerifier::answer("hunter2", back->salt(), kIterations, kMessage).proof));
}

TEST(PasswordVerifier, DamagedSettingTextsAreRefused)
{
    // The text splits on '$' into five fields, and `with` swaps one field for a damaged value.
    const QStringList parts = PasswordVerifier::make(QStringLiteral("x"), kIterations).toText().split('$');
    auto with = [&](int index, const QString& value) {
        QStringList p = parts;
        p[index] = value;
        return p.join('$');
    };
    // Must be refused: an empty text, a bare password, another scheme name, iteration counts of
    // 999, twenty million and a word, odd values in the third field, a shortened fourth field, an
    // empty fifth field, a text with its last field dropped and one with a field added.
    const QStringList damaged{
        QString(),
        QStringLiteral("hunter2"),
        with(0, QStringLiteral("md5")),
        with(1, QStringLiteral("999")),
        with(1, QStringLiteral("20000000")),
        with(1, QStringLiteral("many")),
        with(2, QStringLiteral("!!!")),
        with(2, QStringLiteral("AAAA")),
        with(3, parts[3].left(10)),
        with(4, QString()),
        parts.mid(0, 4).join('$'),
        parts.join('$') + QStringLiteral("$extra"),
    };
    for (const QString& text : damaged)
        EXPECT_FALSE(PasswordVerifier::fromText(text)) << qPrintable(text);
}
