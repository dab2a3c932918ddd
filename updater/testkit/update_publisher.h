#pragma once

// A publisher of update channels for the updater's tests: it lays out what the suite's
// maintainers put on the update server, into a folder that a test FTP server serves.
//
//   <root>/pub/kivo4update/       (beta: pub/kivo4updatebeta/)
//       k4up.ini                  (beta: k4upbeta.ini) the update list
//       k4up.ini.sig              base64 of the Ed25519 signature over the list's bytes
//       <cab>                     one CAB (MSZIP, made by gcab) per CAB name of the entries
//
// The list holds [Ident] "Time Of Update", [Files] name=version or DOS date-time stamp,
// [Cabs] name=cab, [Registration] name=True (only for entries that register), [SHA256]
// name=SHA-256 of the file as installed and [CAB SHA256] cab=SHA-256 of the CAB, with CRLF
// line ends. The signature is made by the real openssl tool with a key made by
// `openssl genpkey -algorithm ed25519`.
//
// The tampering hooks each make one of the faults the updater must refuse, after Publish():
// every hook changes only what it names, so a test sees exactly one check fail.
//
// Test-only: built with the tests, never shipped. Every step runs gcab or openssl and waits
// for it; call it before the code under test runs, not from its event handlers.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace kivo::update {

// One file of an update set.
struct TPublishedFile {
    // The [Files] key: the file's name in the program folder (any text: the hooks for hostile
    // names put "../x" and the like here).
    QString Name;
    // The file as installed.
    QByteArray Content;
    // The [Files] value: "a.b.c.d", or a DOS date-time stamp as a decimal integer
    // (DosStampText), or any other text a test wants the updater to meet.
    QString Value;
    // The [Cabs] value: the CAB that holds the file (entries may share one).
    QString Cab;
    // [Registration] name=True.
    bool Registration = false;
};

class TUpdatePublisher {
public:
    enum class Channel { Production, Beta };

    // Writes below `rootFolder` (the FTP server's home folder); `keyFile` is a private key in
    // PEM made by MakeSigningKey or `openssl genpkey -algorithm ed25519`.
    TUpdatePublisher(QString rootFolder, Channel channel, QString keyFile);

    // Makes a fresh Ed25519 key at `keyFile` (PEM, mode 0600); false with the reason in
    // `error` when openssl fails.
    static bool MakeSigningKey(const QString& keyFile, QString* error = nullptr);
    // The public half of `keyFile` as the setting "Update Public Key" and the shipped
    // "kivo4update.pub" hold it: base64 of the 32-byte raw key. Empty when it cannot be read.
    static QString PublicKeyText(const QString& keyFile);
    // The DOS date-time stamp (local time, 2-second steps) of `localTime` as a decimal text,
    // as [Files] gives a file date.
    static QString DosStampText(const QDateTime& localTime);
    // 64 lower-case hex digits of the SHA-256 of `bytes`.
    static QString Sha256Hex(const QByteArray& bytes);

    // [Ident] "Time Of Update" (written as given: a test may give a text that is no number).
    void setTimeOfUpdate(const QString& value);
    void setTimeOfUpdate(std::int64_t value);
    // Adds one file to the set.
    void add(const TPublishedFile& file);
    // Text appended to the list before it is signed (extra sections, odd lines).
    void setExtraListText(const QByteArray& text);
    // Writes the hash of `name` in [SHA256] as `text` instead of the real one (a malformed or
    // missing hash: an empty text leaves the key out).
    void setFileHashText(const QString& name, const QString& text);
    // The same for a CAB in [CAB SHA256].
    void setCabHashText(const QString& cab, const QString& text);

    // Writes the channel's folder: every CAB, the list and its signature. Replaces what an
    // earlier Publish() wrote there. False with the reason in `error` when a tool fails.
    bool Publish(QString* error = nullptr);

    // Where the channel lies: "pub/kivo4update" or "pub/kivo4updatebeta".
    QString remoteFolder() const;
    // "k4up.ini" or "k4upbeta.ini".
    QString listName() const;
    // The channel's folder on disk, with a trailing '/'.
    QString channelFolder() const;
    QString listPath() const;
    QString cabPath(const QString& cab) const;
    // The list's bytes as published (after the hooks that change it).
    QByteArray listBytes() const;

    // --- Tampering, after Publish() ---

    // The CAB that holds `name` is made again with `content` in its place; the list's CAB
    // hash follows and the list is signed again, so only the file's own hash fails.
    bool ChangeFileAfterHashing(const QString& name, const QByteArray& content, QString* error = nullptr);
    // One byte of the CAB's data changes after the list was signed: the CAB's hash fails.
    bool ChangeCabAfterListing(const QString& cab, QString* error = nullptr);
    // The list's bytes change ("Time Of Update" raised by one, or a line added) while the
    // signature stays: the signature fails.
    bool ChangeListAfterSigning(QString* error = nullptr);
    // No ".sig" beside the list.
    bool RemoveSignature(QString* error = nullptr);
    // The ".sig" holds `text` instead of a signature (garbage, truncated base64, empty).
    bool SetSignatureText(const QByteArray& text, QString* error = nullptr);
    // The list is signed again with another key (the signature is well formed but does not
    // verify with the channel's key).
    bool SignWithKey(const QString& otherKeyFile, QString* error = nullptr);
    // The CAB member `from` is renamed `to` inside the CAB's bytes (the names must have equal
    // length; a CAB's file names carry no checksum): "../x1", "sub/x", "/abs". The CAB hash
    // follows and the list is signed again, so only the member's name is wrong.
    bool RenameCabMember(const QString& cab, const QString& from, const QString& to, QString* error = nullptr);
    // The CAB is removed from the folder (it stays in the list).
    bool RemoveCab(const QString& cab, QString* error = nullptr);

private:
    bool writeList(QString* error);
    bool sign(const QString& keyFile, QString* error);
    bool makeCab(const QString& cab, QString* error);
    QByteArray buildList() const;
    // What the CAB holds for `name` in place of its content (ChangeFileAfterHashing), or null.
    const QByteArray* changedContentOf(const QString& name) const;

    QString root_;
    Channel channel_;
    QString keyFile_;
    QString timeOfUpdate_ = QStringLiteral("1");
    std::vector<TPublishedFile> files_;
    QByteArray extraListText_;
    std::vector<std::pair<QString, QString>> fileHashTexts_;
    std::vector<std::pair<QString, QString>> cabHashTexts_;
    std::vector<std::pair<QString, QByteArray>> changedContents_;
};

} // namespace kivo::update
