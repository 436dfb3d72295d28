// libsodium's one-time start-up.
#pragma once

namespace signing {

// Initialises libsodium once per process before the first primitive is used; later calls return
// at once. Any thread. Throws SigningError when the library cannot start (no random source).
void UseSodium();

}  // namespace signing
