/*
 * Tests how the upload command-line switches are parsed, how they combine with the FTP login file
 * into an upload setup, how the login file is read or refused, and how the upload file is
 * assembled. Switch parsing and setup resolution are parameterised tables. ResolveUploadSetup gets
 * a credentials record built in the test, so its cases need no file, while the credential tests
 * write real files and set their permission bits with chmod. LoadUploadSetup ties the two steps
 * together by reading the default login file.
 */
#include "netcompanion/transfer/ftp_credentials.h"
#include "netcompanion/transfer/upload_file.h"
#include "netcompanion/transfer/upload_switches.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kivo::net;

namespace {

struct SwitchCase {
    const char* name;
    QStringList args;
    bool upload;
    bool links;
    QString host;
    QString user;
    // True when a "/P=" password was given. The password is recorded as ignored and never used.
    bool passwordIgnored;
};

class UploadSwitchesTable : public testing::TestWithParam<SwitchCase> {};

TEST_P(UploadSwitchesTable, Parse)
{
    const SwitchCase& c = GetParam();
    const TUploadSwitches s = ParseUploadSwitches(c.args);
    EXPECT_EQ(s.Upload, c.upload);
    EXPECT_EQ(s.Links, c.links);
    EXPECT_EQ(s.Host, c.host);
    EXPECT_EQ(s.User, c.user);
    EXPECT_EQ(s.PasswordIgnored, c.passwordIgnored);
}

// In EmptyValues, "/T=" and "/U=" with nothing after them leave host and user empty, while
// "/Upload" still switches the upload on. In All, "/P=secret" only sets PasswordIgnored.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadSwitchesTable,
    testing::Values(
        SwitchCase{"None", {}, false, false, "", "", false},
        SwitchCase{"All", {"/Upload", "/Links", "/T=ftp.example.org", "/U=kivo", "/P=secret"}, true, true,
                   "ftp.example.org", "kivo", true},
        // The upload switches are whole parameters, written as given.
        SwitchCase{"LowerCase", {"/upload", "/links", "/UPLOAD"}, false, false, "", "", false},
        SwitchCase{"PartOfParameter", {"x/Upload", "/Uploads", "/Links "}, false, false, "", "", false},
        // "/T=" anywhere in a parameter; its first occurrence is cut out.
        SwitchCase{"HostInside", {"a/T=host/T=b"}, false, false, "ahost/T=b", "", false},
        // "/T=" wins over "/U=" and "/P=" in one parameter; "/U=" over "/P=".
        SwitchCase{"FirstKindWins", {"/T=h/U=u", "/U=u/P=p"}, false, false, "h/U=u", "u/P=p", false},
        SwitchCase{"LaterReplaces", {"/T=one", "/T=two", "/U=a", "/U=b"}, false, false, "two", "b", false},
        SwitchCase{"EmptyValues", {"/Upload", "/T=", "/U="}, true, false, "", "", false}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// A credentials record as a readable, private login file would give it.
TFtpCredentialsFile usableFile(const QString& host, const QString& user, const QString& password)
{
    TFtpCredentialsFile file;
    file.Exists = file.Usable = true;
    file.Host = host;
    file.User = user;
    file.Password = password;
    return file;
}

struct ResolveCase {
    const char* name;
    QStringList args;
    TFtpCredentialsFile file;
    bool report;
    bool links;
    QString host;
    QString user;
    // The number of messages the setup must give. None of them may contain the file's password or
    // the command line's.
    int messages;
};

class UploadSetupTable : public testing::TestWithParam<ResolveCase> {};

TEST_P(UploadSetupTable, Resolve)
{
    const ResolveCase& c = GetParam();
    const TUploadSetup setup = ResolveUploadSetup(ParseUploadSwitches(c.args), c.file);
    EXPECT_EQ(setup.UploadReport, c.report);
    EXPECT_EQ(setup.UploadLinks, c.links);
    // The login is compared only when some upload is switched on; otherwise its fields are left
    // unchecked.
    if (setup.UploadReport || setup.UploadLinks) {
        EXPECT_EQ(setup.Login.Host, c.host);
        EXPECT_EQ(setup.Login.User, c.user);
        // The password always comes from the file, whatever the command line says.
        EXPECT_EQ(setup.Login.Password, c.file.Password);
    }
    EXPECT_EQ(setup.Messages.size(), c.messages) << setup.Messages.join('\n').toStdString();
    for (const QString& message : setup.Messages) {
        // "secret" is the file password and "cmdline" the command-line one, so neither may appear
        // in a message.
        EXPECT_FALSE(message.contains("secret")) << message.toStdString();
        EXPECT_FALSE(message.contains("cmdline")) << message.toStdString();
    }
}

// A login file that exists but was refused, still carrying a password, to show that the setup does
// not fall back to it.
TFtpCredentialsFile refusedFile()
{
    TFtpCredentialsFile file;
    file.Exists = true;
    file.Error = "FTP login file refused";
    file.Password = "secret"; // never used from a refused file
    return file;
}

// In PasswordOnlyOnCommandLine the file gives nothing and the command-line password is ignored, so
// nothing is switched on and two messages result. A "/" or "@" in the host, or a port above 65535,
// switches uploads off with one message. A bracketed IPv6 address with a port is kept as given.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadSetupTable,
    testing::Values(
        ResolveCase{"FileGivesAll", {"/Upload"}, usableFile("ftp.example.org", "kivo", "secret"), true, false,
                    "ftp.example.org", "kivo", 0},
        ResolveCase{"CommandLineHostAndUserWin", {"/Links", "/T=other.example.org:2121", "/U=me"},
                    usableFile("ftp.example.org", "kivo", "secret"), false, true, "other.example.org:2121", "me", 0},
        // The password of the command line is never used, even when nothing else gives one.
        ResolveCase{"PasswordOnlyOnCommandLine", {"/Upload", "/T=h", "/U=u", "/P=cmdline"}, TFtpCredentialsFile{},
                    false, false, "", "", 2},
        ResolveCase{"PasswordIgnoredFileUsed", {"/Upload", "/P=cmdline"}, usableFile("h", "u", "secret"), true,
                    false, "h", "u", 1},
        ResolveCase{"NoUser", {"/Upload", "/T=h"}, usableFile("", "", "secret"), false, false, "", "", 1},
        ResolveCase{"RefusedFile", {"/Upload", "/T=h", "/U=u"}, refusedFile(), false, false, "", "", 2},
        // Nothing asked for: the file's login switches nothing on and says nothing.
        ResolveCase{"NoSwitch", {"/T=h"}, usableFile("h", "u", "secret"), false, false, "", "", 0},
        // The host goes into the server's address: a path or a login riding along is refused.
        ResolveCase{"HostWithPath", {"/Upload", "/T=evil.example.org/x"}, usableFile("h", "u", "secret"), false,
                    false, "", "", 1},
        ResolveCase{"HostWithLogin", {"/Upload", "/T=a@evil.example.org"}, usableFile("h", "u", "secret"), false,
                    false, "", "", 1},
        ResolveCase{"PortOutOfRange", {"/Upload", "/T=h:70000"}, usableFile("h", "u", "secret"), false, false, "",
                    "", 1},
        ResolveCase{"Ipv6Host", {"/Upload", "/T=[::1]:2121"}, usableFile("h", "u", "secret"), true, false,
                    "[::1]:2121", "u", 0}),
    [](const testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.name); });

// chmod is called after writing so that the file's mode is exactly the one given, whatever the
// umask.
QString writeLoginFile(const QByteArray& text, int mode)
{
    const QString folder = kivo::test::homeFolder() + "/login";
    QDir().mkpath(folder);
    const QString path = folder + "/kivonet-ftp.cfg";
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    // chmod returns 0 on success.
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    return path;
}

TEST(FtpCredentials, ReadsTheUsersOwnPrivateFile)
{
    // Shows the format: comment and blank lines are ignored, the key's case and blanks around "="
    // do not matter, a value is split at its first "=" only, and unknown keys are ignored.
    const QString path = writeLoginFile("# the site's upload login\r\n"
                                        "Host = ftp.example.org:2121\r\n"
                                        "\r\n"
                                        "user=kivo\r\n"
                                        "password=se=cret\r\n"
                                        "colour=blue\r\n",
                                        0600);
    const TFtpCredentialsFile file = ReadFtpCredentials(path);
    EXPECT_TRUE(file.Exists);
    ASSERT_TRUE(file.Usable) << file.Error.toStdString();
    EXPECT_EQ(file.Host, "ftp.example.org:2121");
    EXPECT_EQ(file.User, "kivo");
    EXPECT_EQ(file.Password, "se=cret");
}

TEST(FtpCredentials, RefusesFilesOthersCanReachAndNonFiles)
{
    struct Case {
        const char* name;
        int mode;
    } cases[] = {{"group readable", 0640}, {"world readable", 0604}, {"group writable", 0620}, {"world writable", 0602}};
    for (const Case& c : cases) {
        const QString path = writeLoginFile("host=h\nuser=u\npassword=secret\n", c.mode);
        const TFtpCredentialsFile file = ReadFtpCredentials(path);
        EXPECT_TRUE(file.Exists) << c.name;
        EXPECT_FALSE(file.Usable) << c.name;
        // A refused file hands out no password.
        EXPECT_TRUE(file.Password.isEmpty()) << c.name;
        // The error names both the remedy and the file's path.
        EXPECT_TRUE(file.Error.contains("chmod 600")) << c.name << ": " << file.Error.toStdString();
        EXPECT_TRUE(file.Error.contains(path)) << c.name;
    }

    const QString real = writeLoginFile("host=h\nuser=u\npassword=secret\n", 0600);
    const QString link = kivo::test::homeFolder() + "/link.cfg";
    // A link to a private file is still refused, because the link itself is what is read.
    ASSERT_TRUE(QFile::link(real, link));
    const TFtpCredentialsFile viaLink = ReadFtpCredentials(link);
    EXPECT_FALSE(viaLink.Usable);
    EXPECT_TRUE(viaLink.Error.contains("symbolic link")) << viaLink.Error.toStdString();

    const QString folder = kivo::test::homeFolder() + "/folder.cfg";
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const TFtpCredentialsFile dir = ReadFtpCredentials(folder);
    EXPECT_FALSE(dir.Usable);
    EXPECT_TRUE(dir.Error.contains("not a plain file")) << dir.Error.toStdString();
}

TEST(FtpCredentials, MissingFileIsNoError)
{
    // A missing file is not an error: Exists and Usable are both false and there is no message.
    const TFtpCredentialsFile file = ReadFtpCredentials(kivo::test::homeFolder() + "/none.cfg");
    EXPECT_FALSE(file.Exists);
    EXPECT_FALSE(file.Usable);
    EXPECT_TRUE(file.Error.isEmpty());
    EXPECT_TRUE(DefaultFtpCredentialsPath().startsWith(kivo::test::homeFolder()));
    EXPECT_TRUE(DefaultFtpCredentialsPath().endsWith("/Halvex/kivonet-ftp.cfg"));
}

TEST(FtpCredentials, LoadUploadSetupReadsTheDefaultFile)
{
    const QString path = DefaultFtpCredentialsPath();
    // The default file's folder may not exist yet in a fresh test home.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("host=127.0.0.1:2121\nuser=kivo\npassword=secret\n");
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0600);

    const TUploadSetup setup = LoadUploadSetup({"/Upload", "/Links"});
    EXPECT_TRUE(setup.UploadReport);
    EXPECT_TRUE(setup.UploadLinks);
    EXPECT_EQ(setup.Login.Password, "secret");

    ::chmod(QFile::encodeName(path).constData(), 0644);
    const TUploadSetup refused = LoadUploadSetup({"/Upload"});
    EXPECT_FALSE(refused.UploadReport);
    ASSERT_EQ(refused.Messages.size(), 2);
    EXPECT_TRUE(refused.Messages[0].contains("chmod 600"));
}

void writeText(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A missing file reads as "<missing>", so an absent HLX2.txt never matches an expected empty
    // one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(UploadFile, ReportLinesThenLinkLines)
{
    const QString folder = kivo::test::homeFolder() + "/";
    // "both" shows CRLF becoming LF with the report's lines first. An unended last line gains an
    // LF, no files give an empty upload file, and an empty links file adds nothing.
    struct Case {
        const char* name;
        const char* report; // nullptr: no file
        const char* links;
        QByteArray expected;
    } cases[] = {
        {"both", "KIVO Propagation Report\r\nK:3  Flux:150\r\n", "Radio\n*Caption\n#https://example.org\n",
         "KIVO Propagation Report\nK:3  Flux:150\nRadio\n*Caption\n#https://example.org\n"},
        {"report only, last line unended", "KIVO Propagation Report\n\nend", nullptr,
         "KIVO Propagation Report\n\nend\n"},
        {"links only", nullptr, "Radio\n", "Radio\n"},
        {"neither", nullptr, nullptr, ""},
        {"non-ASCII kept", "Flux \xc2\xb0 \xe2\x80\x94\n", "", "Flux \xc2\xb0 \xe2\x80\x94\n"},
    };
    for (const Case& c : cases) {
        // Both input files are removed before each case, so one case's files do not carry into the
        // next.
        QFile::remove(folder + "propagation.txt");
        QFile::remove(folder + "kivolinks.txt");
        if (c.report)
            writeText(folder + "propagation.txt", c.report);
        if (c.links)
            writeText(folder + "kivolinks.txt", c.links);
        QString error;
        EXPECT_TRUE(WriteUploadFile(folder, &error)) << c.name << error.toStdString();
        EXPECT_EQ(readBytes(folder + "HLX2.txt"), c.expected) << c.name;
    }
}

TEST(UploadFile, UnwritablePlaceIsReported)
{
    QString error;
    // A folder that does not exist cannot receive the file, and the error names HLX2.txt.
    EXPECT_FALSE(WriteUploadFile(kivo::test::homeFolder() + "/missing/", &error));
    EXPECT_TRUE(error.contains("HLX2.txt")) << error.toStdString();

    const QString folder = kivo::test::homeFolder() + "/";
    // A folder sitting at the upload file's own path makes the write fail too.
    ASSERT_TRUE(QDir().mkpath(folder + "HLX2.txt"));
    error.clear();
    EXPECT_FALSE(WriteUploadFile(folder, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
