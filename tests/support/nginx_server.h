// A real nginx on 127.0.0.1 for the download tests, with its own configuration, logs and
// temporary files in a private prefix directory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testing_support {

// Serves `root` on 127.0.0.1 at a free port. The constructor returns once nginx accepts
// connections and throws std::runtime_error (with nginx's own messages) when it cannot start;
// the destructor stops it (SIGTERM, then SIGKILL) and waits for it.
class NginxServer {
public:
    struct Options {
        // Lines added inside the server { } block, e.g. "location = /moved { return 302 /a.bin; }".
        std::string extraServerConfig;
        // Serve HTTPS with a self-signed certificate made for 127.0.0.1 and localhost.
        bool tls = false;
    };

    explicit NginxServer(const std::filesystem::path& root);
    NginxServer(const std::filesystem::path& root, const Options& options);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Whether an nginx binary is installed (scripts/setup.sh installs one).
    static bool Available();

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT/", or https:// with tls.
    std::string BaseUrl() const;
    // The PEM certificate served with tls, for use as a CA file.
    std::filesystem::path CertificateFile() const;
    // The access log so far, one line per request:
    // "$connection $connection_requests $status $request_method $uri $http_range $body_bytes_sent"
    // with "-" for a missing Range. Waits briefly first, because nginx logs a request only after
    // the client may already have read its answer.
    std::vector<std::string> AccessLog() const;

    // One request of the access log, field by field.
    struct AccessEntry {
        std::string connection;
        std::string connectionRequests;
        std::string status;
        std::string method;
        std::string uri;
        std::string range;  // "-" when the request had none
        std::uint64_t bytesSent = 0;
        std::string line;  // as logged
    };
    // AccessLog, each line parsed; a line that does not parse fails the test.
    std::vector<AccessEntry> AccessEntries() const;

private:
    bool TryStart();
    void Stop();

    TempDir prefix_;
    std::filesystem::path root_;
    Options options_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace testing_support
