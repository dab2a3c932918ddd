#pragma once

// The link to a radio server on the remote layer's client (remote_client.h): what the module
// kivo4mod_remote.so hands out, and what a program that links the client puts in place of it.

#include "platform/remote/link/remote_link.h"

namespace kivo::remote {

// A new link on RemoteClient (the module's entry, and setLinkedRemoteLinkMaker's argument in a
// program that links the client).
RemoteLink* newClientLink();

} // namespace kivo::remote
