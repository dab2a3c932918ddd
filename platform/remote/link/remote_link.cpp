#include "platform/remote/link/remote_link.h"

#include "platform/app/suite_module.h"

#include <stdexcept>

namespace kivo::remote {

namespace {

ModuleFunction<TRemoteLinkMaker>& maker()
{
    static LazyLibrary module(LazyLibrary::SuiteModule, QStringLiteral("remote"),
                              QStringLiteral("connects to radio servers on other computers"));
    static ModuleFunction<TRemoteLinkMaker> make(module, "kivo_remote_link_new");
    return make;
}

} // namespace

std::unique_ptr<RemoteLink> makeRemoteLink()
{
    QString why;
    TRemoteLinkMaker* make = maker().get(&why);
    if (!make)
        throw std::runtime_error(why.toStdString());
    return std::unique_ptr<RemoteLink>(make());
}

void setLinkedRemoteLinkMaker(TRemoteLinkMaker* linked)
{
    maker().setLinked(linked);
}

} // namespace kivo::remote
