// The module kivo4mod_remote.so: the client end of the link to a radio server, with the
// toolkit's network and TLS code, loaded by the program the first time a receiver on another
// computer is opened (remote_link.h).

#include "platform/remote/link/remote_link_client.h"

extern "C" __attribute__((visibility("default"))) kivo::remote::RemoteLink* kivo_remote_link_new()
{
    return kivo::remote::newClientLink();
}
