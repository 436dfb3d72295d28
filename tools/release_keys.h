// The key files patchtool's signing commands take.
#pragma once

#include <string>

#include "signing/public_key.h"
#include "signing/secret_key.h"

// The environment variable that holds the password of an encrypted secret key.
inline constexpr const char* kKeyPasswordVariable = "PATCHTOOL_KEY_PASSWORD";

// The secret key in the file at path, opened with the password in PATCHTOOL_KEY_PASSWORD when it
// is encrypted. Raises std::runtime_error naming the file and the fault (an encrypted key without
// the variable set says so), platform::FileException when it cannot be read.
signing::SecretKey LoadSecretKey(const std::string& path);

// The public key `text` names: the .pub file at that path when there is one, else the one-line
// form. Raises std::runtime_error naming the fault.
signing::PublicKey LoadPublicKey(const std::string& text);
