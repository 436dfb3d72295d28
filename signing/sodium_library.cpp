// libsodium's one-time start-up.
#include "signing/sodium_library.h"

#include <sodium.h>

#include "signing/signing_error.h"

namespace signing {

void UseSodium() {
    // sodium_init is itself safe to call from several threads and more than once.
    static const bool started = sodium_init() >= 0;
    if (!started) throw SigningError("libsodium could not start");
}

}  // namespace signing
