// Checking the Revisions address before the run asks it for anything.
#include "app/revisions_address_check.h"

#include "net/url_parts.h"
#include "platform/collation.h"
#include "settings/fatal_exit.h"
#include "settings/updater_config.h"

namespace {

// The site of the Revisions key: a wrong address is reported where a missing one is.
constexpr int kSiteRevisions = 143;

}  // namespace

std::string RevisionsAddressProblem(const std::string& address) {
    const std::string named = "The Revisions address \"" + address + "\"";
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos) return named + " must begin with http:// or https://";
    const std::string scheme = platform::LowerAscii(address.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") {
        return named + " must begin with http:// or https://, not " + address.substr(0, schemeEnd) + "://";
    }
    const auto parts = net::ParseUrl(address);
    if (!parts) return named + " names no server, or a port that is not a number from 1 to 65535";
    if (!parts->object.ends_with('/')) {
        return named + " must end with \"/\": the lists are asked for as its path followed by their names";
    }
    return {};
}

void CheckRevisionsAddress() {
    const std::string problem = RevisionsAddressProblem(UpdaterConfig.Revisions);
    if (!problem.empty()) FatalExit("Config", kSiteRevisions, WithCause(UpdaterConfig.UpdaterConfigXMLError, problem));
}
