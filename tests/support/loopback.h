// Sockets on 127.0.0.1 for the HTTP test servers and their self-tests.
#pragma once

namespace testing_support {

// A listening TCP socket (close-on-exec) on 127.0.0.1 at a port the kernel picked.
struct LoopbackListener {
    int fd = -1;
    int port = 0;
};

// Throws std::runtime_error when no socket can be made.
LoopbackListener ListenOnLoopback();

// A port on 127.0.0.1 that was free a moment ago. Another process may take it before the caller
// binds it, so a caller that cannot bind should ask again.
int FreeLoopbackPort();

// A socket connected to 127.0.0.1:port (close-on-exec), or -1 when nothing accepts there.
int ConnectToLoopback(int port);

}  // namespace testing_support
