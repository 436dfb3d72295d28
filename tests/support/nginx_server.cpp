// A real nginx started by a test.
#include "tests/support/nginx_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/loopback.h"

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// kStartAttempts bounds the constructor's port retries. Each attempt waits up to kStartTimeout for
// nginx to accept, and Stop waits kStopTimeout after SIGTERM before killing.
constexpr int kStartAttempts = 5;
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(5);

// Debian installs nginx in /usr/sbin, which a non-root PATH often lacks.
std::string NginxBinary() {
    // The first executable candidate wins; an empty result means none is installed.
    for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"}) {
        if (::access(candidate, X_OK) == 0) return candidate;
    }
    return {};
}

// Splits on '\n'. A last line without a newline is still included, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

NginxServer::NginxServer(const std::filesystem::path& root) : NginxServer(root, Options{}) {}

// root is made absolute because nginx resolves relative paths against its -p prefix, not the
// test's working directory.
NginxServer::NginxServer(const std::filesystem::path& root, const Options& options)
    : root_(std::filesystem::absolute(root)), options_(options) {
    if (!Available()) {
        throw std::runtime_error("nginx is not installed: run scripts/setup.sh as root");
    }
    // The configuration points nginx's logs and temporary files here, so the directories must
    // exist before it starts.
    for (const char* dir : {"logs", "temp"}) std::filesystem::create_directories(prefix_ / dir);
    // The key and certificate go into the prefix; openssl's output is kept so a failure can report
    // it.
    if (options_.tls) {
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
            " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
            " -keyout '" + (prefix_ / "key.pem").string() + "' -out '" +
            CertificateFile().string() + "' >'" + (prefix_ / "logs/openssl.log").string() +
            "' 2>&1";
        if (RunShell(command) != 0) {
            throw std::runtime_error("openssl could not make a certificate: " +
                                     ReadFileBytes(prefix_ / "logs/openssl.log"));
        }
    }
    // Another process may take the free port between asking for it and nginx binding it.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // Each attempt asks for a fresh free port.
        if (TryStart()) return;
    }
    // Both nginx's early stderr and its error log go into the message.
    throw std::runtime_error("nginx did not start: " + ReadFileBytes(prefix_ / "logs/stderr.log") +
                             ReadFileBytes(prefix_ / "logs/error.log"));
}

NginxServer::~NginxServer() { Stop(); }

bool NginxServer::Available() { return !NginxBinary().empty(); }

std::string NginxServer::BaseUrl() const {
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           "/";
}

std::filesystem::path NginxServer::CertificateFile() const { return prefix_ / "cert.pem"; }

// Polls every 100 ms and stops at the first read equal to the previous one, or after 2 s. It
// returns the last content read either way.
std::vector<std::string> NginxServer::AccessLog() const {
    // Wait until the log has stopped growing for a moment.
    std::string previous = ReadFileBytes(prefix_ / "logs/access.log");
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string current = ReadFileBytes(prefix_ / "logs/access.log");
        if (current == previous) break;
        previous = std::move(current);
    }
    return Lines(previous);
}

// The fields are read in the order of the "fixture" log_format written by TryStart. A line that
// fails to parse is flagged through EXPECT_FALSE but still returned, with whatever fields were
// read.
std::vector<NginxServer::AccessEntry> NginxServer::AccessEntries() const {
    std::vector<AccessEntry> entries;
    for (const std::string& line : AccessLog()) {
        std::istringstream fields(line);
        AccessEntry entry;
        fields >> entry.connection >> entry.connectionRequests >> entry.status >> entry.method >> entry.uri >>
            entry.range >> entry.bytesSent;
        EXPECT_FALSE(fields.fail()) << "access log line: " << line;
        entry.line = line;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Writes a fresh configuration for a new port, forks and execs nginx, then polls. It returns false
// when nginx exits early (for example, because the port was taken) or is not ready in time.
bool NginxServer::TryStart() {
    port_ = FreeLoopbackPort();
    const std::string prefix = prefix_.Path().string();
    const std::string tls = options_.tls ? " ssl" : "";
    std::ostringstream conf;
    conf << "daemon off;\n"
         << "worker_processes 1;\n"
         // As root, workers would otherwise run as nobody and could not read a test's files.
         << (::geteuid() == 0 ? "user root;\n" : "")
         << "error_log " << prefix << "/logs/error.log info;\n"
         << "pid " << prefix << "/logs/nginx.pid;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  default_type application/octet-stream;\n"
         << "  client_body_temp_path " << prefix << "/temp/client_body;\n"
         << "  proxy_temp_path " << prefix << "/temp/proxy;\n"
         << "  fastcgi_temp_path " << prefix << "/temp/fastcgi;\n"
         << "  uwsgi_temp_path " << prefix << "/temp/uwsgi;\n"
         << "  scgi_temp_path " << prefix << "/temp/scgi;\n"
         << "  log_format fixture '$connection $connection_requests $status $request_method $uri"
            " $http_range $body_bytes_sent';\n"
         << "  access_log " << prefix << "/logs/access.log fixture;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << port_ << tls << ";\n"
         << "    server_name localhost;\n"
         << "    root " << root_.string() << ";\n"
         << "    autoindex off;\n";
    if (options_.tls) {
        conf << "    ssl_certificate " << CertificateFile().string() << ";\n"
             << "    ssl_certificate_key " << prefix << "/key.pem;\n";
    }
    // The extra configuration is pasted verbatim inside the server block, so it must be valid
    // nginx syntax.
    conf << "    " << options_.extraServerConfig << "\n"
         << "  }\n"
         << "}\n";
    const std::string confText = conf.str();
    prefix_.Write("nginx.conf", confText);
    // Removes a pid file left by an earlier attempt, so it is not taken as a sign that this nginx
    // is ready.
    std::filesystem::remove(prefix_ / "logs/nginx.pid");

    const std::string binary = NginxBinary();
    const std::string confPath = prefix + "/nginx.conf";
    const std::string errorLog = prefix + "/logs/error.log";
    std::vector<const char*> argv = {binary.c_str(), "-p",       prefix.c_str(),   "-c",
                                     confPath.c_str(), "-e", errorLog.c_str(), nullptr};
    // Opened close-on-exec. dup2 in the child makes copies without that flag as descriptors 0, 1
    // and 2, so nginx keeps only those.
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = ::open((prefix + "/logs/stderr.log").c_str(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (input < 0 || output < 0) throw std::runtime_error("cannot open nginx's stdio files");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // If execv fails, the child ends with 127; the parent then sees it exit in the loop below.
    if (pid_ == 0) {
        // Its own process group, so that a stuck nginx and its workers can be killed together.
        ::setpgid(0, 0);
        ::dup2(input, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::execv(argv[0], const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    ::close(input);
    ::close(output);

    // nginx writes its pid file only after binding its sockets.
    const auto deadline = Clock::now() + kStartTimeout;
    while (Clock::now() < deadline) {
        // An nginx that has already exited is reaped here, and false sends the constructor on to
        // another port.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        // Ready means both that the pid file exists and that a connection to the port succeeds.
        if (std::filesystem::exists(prefix_ / "logs/nginx.pid")) {
            const int probe = ConnectToLoopback(port_);
            if (probe >= 0) {
                ::close(probe);
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On timeout the process is stopped and reaped, so the next attempt starts clean.
    Stop();
    return false;
}

// Does nothing when no process is running, so the destructor can follow a failed start or an
// earlier Stop.
void NginxServer::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // After kStopTimeout the whole process group is killed through -pid_; the child's setpgid(0,
    // 0) made its group id equal to its pid, so workers die too. A blocking waitpid then reaps it.
    const auto deadline = Clock::now() + kStopTimeout;
    while (Clock::now() < deadline) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace testing_support
