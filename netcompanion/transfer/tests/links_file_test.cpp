/*
 * Tests the links file parser, reader and opener check. ParseLinks runs over a table of line
 * lists, and each result is compared through shape(), which flattens the tree into one string.
 * ReadLinksFile is checked on a missing and then a present file, and OpenableLinkUrl on a list of
 * accepted and refused targets.
 */
#include "netcompanion/transfer/links_file.h"
#include "tests/support/kivo_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kivo::net;

namespace {

// The tree written compactly: "Group{Caption>target,...}" for a group, "Caption>target" for a
// top-level link, top nodes joined by " | ".
QString shape(const TLinkTree& tree)
{
    QStringList nodes;
    for (const TLinkNode& node : tree) {
        if (node.IsLink) {
            nodes << node.Link.Caption + ">" + node.Link.Target;
            // Besides building the string, shape() checks the two-level form: a link node has no
            // children, and every child of a group is a link.
            EXPECT_TRUE(node.Children.empty());
            continue;
        }
        QStringList children;
        for (const TLinkNode& child : node.Children) {
            EXPECT_TRUE(child.IsLink);
            children << child.Link.Caption + ">" + child.Link.Target;
        }
        // A group without links shows as "Name{}".
        nodes << node.Link.Caption + "{" + children.join(",") + "}";
    }
    // An empty tree gives an empty string, which the EmptyFile case expects.
    return nodes.join(" | ");
}

struct ParseCase {
    const char* name;
    QStringList lines;
    QString tree;
};

class LinksParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(LinksParseTable, Tree)
{
    EXPECT_EQ(shape(ParseLinks(GetParam().lines)), GetParam().tree);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinksParseTable,
    testing::Values(
        ParseCase{"GroupCaptionTarget", {"Space Weather", "*SWPC", "#https://www.swpc.noaa.gov/"},
                  "Space Weather{SWPC>https://www.swpc.noaa.gov/}"},
        ParseCase{"TwoGroups",
                  {"News", "*BBC", "#https://www.bbc.co.uk", "*DW", "#https://www.dw.com", "Clubs", "*Club",
                   "#mailto:club@example.org"},
                  "News{BBC>https://www.bbc.co.uk,DW>https://www.dw.com} | Clubs{Club>mailto:club@example.org}"},
        ParseCase{"EmptyFile", {}, ""},
        ParseCase{"GroupWithoutLinks", {"Empty", "Next"}, "Empty{} | Next{}"},
        // Links before any group are top nodes.
        ParseCase{"LinksBeforeAnyGroup", {"*A", "#http://a.example", "*B", "#http://b.example", "G"},
                  "A>http://a.example | B>http://b.example | G{}"},
        // A "#" line with no caption waiting: a link named by its target.
        ParseCase{"TargetWithoutCaption", {"G", "#http://a.example"}, "G{http://a.example>http://a.example}"},
        ParseCase{"SecondTarget", {"G", "*A", "#http://a.example", "#http://b.example"},
                  "G{A>http://a.example,http://b.example>http://b.example}"},
        // A caption that never got its target is dropped by the next caption, group or the end.
        ParseCase{"CaptionReplaced", {"G", "*Lost", "*A", "#http://a.example"}, "G{A>http://a.example}"},
        ParseCase{"CaptionBeforeGroup", {"G", "*Lost", "H", "#http://a.example"},
                  "G{} | H{http://a.example>http://a.example}"},
        ParseCase{"CaptionAtEnd", {"G", "*Lost"}, "G{}"},
        ParseCase{"EmptyCaption", {"G", "*", "#http://a.example"}, "G{http://a.example>http://a.example}"},
        ParseCase{"EmptyTargetSkipped", {"G", "*A", "#", "#http://a.example"}, "G{A>http://a.example}"},
        // Blank lines and blanks around the texts (a CRLF file read as lines keeps its CR).
        ParseCase{"BlanksAndCr", {"  G \r", "", "   ", "* A  \r", "# http://a.example \r"}, "G{A>http://a.example}"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(LinksFile, ReadsTheUserFoldersFile)
{
    const QString folder = kivo::test::homeFolder() + "/";
    // The tree starts non-empty, so the test shows that a failed read clears it rather than
    // leaving it as it was.
    TLinkTree tree = ParseLinks({"stale"});
    // No links file exists yet in the test home.
    EXPECT_FALSE(ReadLinksFile(folder, tree));
    EXPECT_TRUE(tree.empty());

    QFile file(folder + "kivolinks.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is written with CRLF endings and UTF-8 bytes. The expected shape shows the CRs
    // removed and the bytes decoded as UTF-8.
    file.write("Radio\r\n*Caf\xc3\xa9 Radio\r\n#https://example.org/caf%C3%A9\r\n");
    file.close();
    ASSERT_TRUE(ReadLinksFile(folder, tree));
    EXPECT_EQ(shape(tree), QString::fromUtf8("Radio{Caf\xc3\xa9 Radio>https://example.org/caf%C3%A9}"));
}

TEST(LinksFile, OnlyWebAndMailAddressesOpen)
{
    // Accepted: web and ftp addresses with a host in any letter case, mailto with an address, and
    // surrounding blanks. Refused: local paths, programs, other schemes, a missing scheme, a
    // missing host or address, and empty text.
    struct Case {
        const char* target;
        bool opens;
    } cases[] = {
        {"http://www.example.org/page", true},
        {"https://www.example.org", true},
        {"HTTPS://www.example.org", true},
        {"ftp://ftp.example.org/pub/", true},
        {"mailto:club@example.org", true},
        {"  https://www.example.org  ", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"C:\\Program Files\\tool.exe", false},
        {"www.example.org", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"http://", false},
        {"http:///no-host", false},
        {"mailto:", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const QUrl url = OpenableLinkUrl(c.target);
        // A target counts as opening exactly when OpenableLinkUrl returns a non-empty URL.
        EXPECT_EQ(!url.isEmpty(), c.opens) << c.target;
    }
    // The refusal text names the refused target.
    EXPECT_TRUE(LinkRefusedText("file:///etc/passwd").contains("file:///etc/passwd"));
}

} // namespace
