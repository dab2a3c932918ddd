#include "platform/app/signal_library.h"
#include "platform/app/suite_module.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

using Answer = int();

int linkedAnswer()
{
    return 7;
}

// The module folders for one test: `folders`, then the program's again.
class ModuleFolders {
public:
    explicit ModuleFolders(QStringList folders) { setSignalLibraryFolders(std::move(folders)); }
    ~ModuleFolders() { setSignalLibraryFolders(std::nullopt); }
};

struct LoadCase {
    const char* name;
    LazyLibrary::Kind kind;
    const char* library;
    int version;
    bool inTestFolder;      // look in the folder the test module was built in
    const char* symbol;
    bool loads;             // the library loads
    bool resolves;          // and has the symbol
    QStringList inError;    // what the reason names
};

class SuiteModuleLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SuiteModuleLoad, LoadsOnFirstUseOrSaysWhyEveryTime)
{
    const LoadCase& c = GetParam();
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const ModuleFolders folders({c.inTestFolder ? QStringLiteral(KIVO_TEST_MODULE_FOLDER) : empty.path()});
    LazyLibrary library(c.kind, QString::fromLatin1(c.library), QStringLiteral("does the test's work"), c.version);
    EXPECT_FALSE(library.isLoaded()); // nothing is loaded before it is used

    for (int use = 1; use <= 2; ++use) {
        QString why;
        EXPECT_EQ(library.load(&why), c.loads) << use << ": " << why.toStdString();
        EXPECT_EQ(library.isLoaded(), c.loads);
        QString missing;
        const auto answer = library.function<Answer>(c.symbol, &missing);
        EXPECT_EQ(answer != nullptr, c.resolves) << use;
        if (answer) {
            EXPECT_EQ(answer(), 42);
        }
        const QString reason = c.loads ? missing : why;
        for (const QString& part : c.inError)
            EXPECT_TRUE(reason.contains(part)) << use << ": \"" << reason.toStdString() << "\" lacks \"" << part.toStdString() << '"';
        if (!c.loads) {
            EXPECT_EQ(missing, why) << "every later use gets the same answer";
        }
    }
}

const QString kTestModule = QStringLiteral("kivo4mod_platformtest.so");

INSTANTIATE_TEST_SUITE_P(Cases, SuiteModuleLoad, ::testing::Values(
    LoadCase{"ModuleFound", LazyLibrary::SuiteModule, "platformtest", -1, true, "kivo_test_module_answer", true, true, {}},
    LoadCase{"ModuleWithoutTheEntry", LazyLibrary::SuiteModule, "platformtest", -1, true, "kivo_no_such_entry", true, false,
             {kTestModule, QStringLiteral("kivo_no_such_entry")}},
    LoadCase{"ModuleMissing", LazyLibrary::SuiteModule, "platformtest", -1, false, "kivo_test_module_answer", false, false,
             {kTestModule, QStringLiteral("does the test's work"), QStringLiteral("is missing")}},
    LoadCase{"OtherModuleMissing", LazyLibrary::SuiteModule, "nosuchpart", -1, true, "kivo_test_module_answer", false, false,
             {QStringLiteral("kivo4mod_nosuchpart.so"), QStringLiteral(KIVO_TEST_MODULE_FOLDER)}},
    LoadCase{"SystemLibraryMissing", LazyLibrary::SystemLibrary, "kivo-no-such-library", 7, false, "f", false, false,
             {QStringLiteral("libkivo-no-such-library.so.7"), QStringLiteral("does the test's work")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SuiteModule, TheLinkedFunctionServesWithoutLoadingTheModule)
{
    const ModuleFolders folders({QStringLiteral(KIVO_TEST_MODULE_FOLDER)});
    LazyLibrary library(LazyLibrary::SuiteModule, QStringLiteral("platformtest"), QStringLiteral("answers"));
    ModuleFunction<Answer> answer(library, "kivo_test_module_answer");
    answer.setLinked(&linkedAnswer);
    ASSERT_NE(answer.get(), nullptr);
    EXPECT_EQ(answer.get()(), 7);
    EXPECT_FALSE(library.isLoaded());

    // Without a linked one, the first use loads the module.
    answer.setLinked(nullptr);
    QString why;
    Answer* fromModule = answer.get(&why);
    ASSERT_NE(fromModule, nullptr) << why.toStdString();
    EXPECT_EQ(fromModule(), 42);
    EXPECT_TRUE(library.isLoaded());
}

// A library's functions are taken all or none: one missing leaves every slot empty and names it.
TEST(SuiteModule, FunctionsAreTakenAllOrNone)
{
    const ModuleFolders folders({QStringLiteral(KIVO_TEST_MODULE_FOLDER)});
    LazyLibrary library(LazyLibrary::SuiteModule, QStringLiteral("platformtest"), QStringLiteral("answers"));
    Answer* answer = nullptr;
    Answer* missing = nullptr;
    QString why;
    EXPECT_FALSE(library.resolveAll({libraryFunction(answer, "kivo_test_module_answer"),
                                     libraryFunction(missing, "kivo_no_such_entry")}, &why));
    EXPECT_EQ(answer, nullptr) << "none taken when one is missing";
    EXPECT_EQ(missing, nullptr);
    EXPECT_TRUE(why.contains(QStringLiteral("kivo_no_such_entry"))) << why.toStdString();

    why.clear();
    ASSERT_TRUE(library.resolveAll({libraryFunction(answer, "kivo_test_module_answer")}, &why)) << why.toStdString();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_TRUE(why.isEmpty());
}

TEST(SuiteModule, ModulesAreTellableFromDrivers)
{
    EXPECT_TRUE(isSuiteModuleFile(QStringLiteral("kivo4mod_help.so")));
    EXPECT_TRUE(isSuiteModuleFile(QStringLiteral("kivo4mod_propchart.so")));
    EXPECT_FALSE(isSuiteModuleFile(QStringLiteral("kivo_r8ab.so")));
    EXPECT_FALSE(isSuiteModuleFile(QStringLiteral("libkivo4dsx.so")));
    EXPECT_FALSE(isSuiteModuleFile(QStringLiteral("kivo4mod_help.so.bak")));
}

} // namespace
