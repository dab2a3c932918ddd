// The radio window's tests reach radio servers as the program does: through the module
// kivo4mod_remote.so, found in the build's module folder besides the usual places.

#include "platform/app/signal_library.h"

#include <gtest/gtest.h>

namespace {

class RemoteLinkModuleFolder : public testing::Environment {
public:
    void SetUp() override
    {
        kivo::setSignalLibraryFolders(kivo::signalLibraryFolders() << QStringLiteral(KIVO_MODULE_FOLDER));
    }
};

[[maybe_unused]] testing::Environment* const kModuleFolder = testing::AddGlobalTestEnvironment(new RemoteLinkModuleFolder);

} // namespace
