// The receiver-name rule: what it takes, what it refuses and the reason it gives.

#include "drivers/common/receiver_name.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

using kivo::drivers::ReceiverNameProblem;

namespace {

struct NameCase {
    const char* name;
    const char* reason; // a part of the message; nullptr: the name is taken
};

const QStringList kInstalled{"R8B", "Club set"};

class ReceiverName : public testing::TestWithParam<NameCase> {};

} // namespace

TEST_P(ReceiverName, IsTakenOrRefusedWithItsReason)
{
    const QString name = QString::fromUtf8(GetParam().name);
    const QString problem = ReceiverNameProblem(name, kInstalled);
    if (!GetParam().reason) {
        EXPECT_TRUE(problem.isEmpty()) << qPrintable(problem);
        return;
    }
    EXPECT_TRUE(problem.contains(QString::fromUtf8(GetParam().reason))) << qPrintable(problem);
    EXPECT_TRUE(problem.endsWith('.')) << "a sentence for the user: " << qPrintable(problem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverName,
    testing::Values(NameCase{"R8", nullptr}, NameCase{"My R8B 2", nullptr}, NameCase{"FT-100D_2", nullptr},
                    NameCase{"Ä-Empfänger", nullptr}, NameCase{"x.y", nullptr},
                    NameCase{"12345678901234567890123456789012", nullptr},
                    NameCase{"", "is empty"}, NameCase{"   ", "is empty"}, NameCase{"\t", "control character"},
                    NameCase{"123456789012345678901234567890123", "longer than 32 characters"},
                    NameCase{"a/b", "cannot hold a folder"}, NameCase{"a\\b", "cannot hold a folder"},
                    NameCase{"..", "another folder"}, NameCase{".", "names a folder"}, NameCase{"x..y", "another folder"},
                    NameCase{"new\nline", "control character"}, NameCase{"del\x7f", "control character"},
                    NameCase{"*None", "marks \"*None\""}, NameCase{"my *Remote Direct DCOM", "remote connections"},
                    NameCase{"R8B", "installed already"}, NameCase{"r8b", "installed already"},
                    NameCase{"CLUB SET", "installed already"}),
    [](const testing::TestParamInfo<NameCase>& info) { return kivo::test::caseName(info.index, info.param.name); });

TEST(ReceiverNameRule, ANameIsCheckedAgainstTheOthersOnlyWhenGiven)
{
    EXPECT_TRUE(ReceiverNameProblem("R8B").isEmpty());
    // The name of an entry being renamed is not among the others.
    EXPECT_TRUE(ReceiverNameProblem("R8B", {"Club set"}).isEmpty());
}
