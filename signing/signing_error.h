// The failure of every reader and check of the signing layer.
#pragma once

#include <stdexcept>
#include <string>

namespace signing {

// A key, signature or manifest that is malformed, or a signature that does not hold. what() says
// which and why in one line, for an operator or a failure box. Thrown by value.
class SigningError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An encrypted secret key read without a password.
class SecretKeyPasswordNeeded : public SigningError {
public:
    using SigningError::SigningError;
};

}  // namespace signing
