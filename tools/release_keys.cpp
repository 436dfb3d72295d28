// The key files patchtool's signing commands take.
#include "tools/release_keys.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "platform/exception.h"
#include "platform/file_status.h"
#include "platform/text_file.h"
#include "signing/signing_error.h"

namespace {

// Key files are two short lines; anything far larger is not one.
constexpr std::uint64_t kMaxKeyFileBytes = 16 * 1024;

std::string ReadKeyFile(const std::string& path) {
    auto bytes = platform::ReadRegularFileAtMost(path, kMaxKeyFileBytes);
    if (!bytes) throw platform::FileException(errno, path);
    return std::move(*bytes);
}

}  // namespace

signing::SecretKey LoadSecretKey(const std::string& path) {
    const std::string bytes = ReadKeyFile(path);
    const char* variable = std::getenv(kKeyPasswordVariable);
    const auto password = variable != nullptr ? std::optional<std::string>(variable) : std::nullopt;
    try {
        return signing::ParseSecretKeyFile(bytes, password);
    } catch (const signing::SecretKeyPasswordNeeded&) {
        throw std::runtime_error(path + ": the secret key is encrypted; put its password in the environment "
                                        "variable " + kKeyPasswordVariable);
    } catch (const signing::SigningError& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
}

signing::PublicKey LoadPublicKey(const std::string& text) {
    if (platform::GetFileStatus(text)) {
        try {
            return signing::ParsePublicKeyFile(ReadKeyFile(text));
        } catch (const signing::SigningError& error) {
            throw std::runtime_error(text + ": " + error.what());
        }
    }
    try {
        return signing::ParsePublicKey(text);
    } catch (const signing::SigningError& error) {
        throw std::runtime_error("'" + text + "' is neither a public key file nor a public key: " + error.what());
    }
}
