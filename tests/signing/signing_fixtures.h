// Keys, signatures and small edits for the signing tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signing/secret_key.h"
#include "signing/signature_file.h"

namespace signing_testing {

// A key pair made from a fixed seed byte, so each test's keys are the same on every run; the id
// is eight copies of idByte.
signing::KeyPair FixedKeyPair(unsigned char seedByte, unsigned char idByte);

// A legacy ("Ed") signature of message, made as minisign -S -l makes one.
signing::SignatureFile LegacySignature(const signing::SecretKey& key, const std::string& message,
                                       const std::string& trustedComment);

// The record of an encrypted secret key file ("Sc"), sealed with scrypt at the given limits.
std::string EncryptedSecretKeyFile(const signing::SecretKey& key, const std::string& password,
                                   std::uint64_t opsLimit, std::uint64_t memLimit);

// Line `index` (from 0) of text replaced by `line`; the other lines and their line ends kept.
std::string WithLine(const std::string& text, std::size_t index, const std::string& line);

// Line `index` of text, without its line end.
std::string LineOf(const std::string& text, std::size_t index);

// base64 of bytes, and its bytes (empty when not base64).
std::string Base64(const std::vector<unsigned char>& bytes);
std::vector<unsigned char> Unbase64(const std::string& text);

}  // namespace signing_testing
