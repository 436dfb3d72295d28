// Test plug-in whose DllRegisterServer leaves a marker file in the current directory.
#include <fcntl.h>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int DllRegisterServer() {
    const int fd = ::open("plugin.registered", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    return 0;
}
