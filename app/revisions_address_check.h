// The start-up check of the patch server's address (the configuration's Revisions).
#pragma once

#include <string>

// What keeps `address` from being the patch server's address, in a sentence naming it; empty when
// it can be one: http or https, a server, a port from 1 to 65535 when one is given, and a path
// ending in "/", since the lists and patch files are asked for as that path followed by their
// names.
std::string RevisionsAddressProblem(const std::string& address);

// Ends the start-up at the Revisions key's box (site 143, module "Config"), with the problem on a
// line of its own, when the configured address cannot be used. Main thread.
void CheckRevisionsAddress();
