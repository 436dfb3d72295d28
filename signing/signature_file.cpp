// minisign signature files (.minisig).
#include "signing/signature_file.h"

#include <algorithm>
#include <vector>

#include "signing/base64.h"
#include "signing/minisign_lines.h"
#include "signing/signing_error.h"

namespace signing {
namespace {

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
constexpr std::string_view kPrehashed = "ED";
constexpr std::string_view kLegacy = "Ed";
constexpr std::size_t kSignatureLineSize = 2 + 8 + 64;
constexpr const char* kWhat = "signature file";

std::vector<unsigned char> DecodeField(std::string_view text, std::size_t size, const char* field) {
    auto bytes = DecodeBase64(text);
    if (!bytes) throw SigningError(std::string(kWhat) + ": the " + field + " is not base64");
    if (bytes->size() != size) {
        throw SigningError(std::string(kWhat) + ": the " + field + " has " + std::to_string(bytes->size()) +
                           " bytes where " + std::to_string(size) + " belong");
    }
    return *bytes;
}

}  // namespace

SignatureFile ParseSignatureFile(std::string_view bytes) {
    if (bytes.size() > kMaxSignatureFileBytes) {
        throw SigningError(std::string(kWhat) + ": larger than " + std::to_string(kMaxSignatureFileBytes) + " bytes");
    }
    const auto lines = SplitMinisignLines(bytes, 4, kWhat);
    SignatureFile file;
    file.untrustedComment = AfterPrefix(lines[0], kUntrustedCommentPrefix, kWhat);
    const auto signature = DecodeField(lines[1], kSignatureLineSize, "signature");
    const std::string_view algorithm(reinterpret_cast<const char*>(signature.data()), 2);
    if (algorithm == kPrehashed) {
        file.algorithm = SignatureAlgorithm::Prehashed;
    } else if (algorithm == kLegacy) {
        file.algorithm = SignatureAlgorithm::Legacy;
    } else {
        throw SigningError(std::string(kWhat) + ": unknown signature algorithm (neither \"ED\" nor \"Ed\")");
    }
    std::copy_n(signature.begin() + 2, file.keyId.size(), file.keyId.begin());
    std::copy_n(signature.begin() + 10, file.signature.size(), file.signature.begin());
    file.trustedComment = AfterPrefix(lines[2], kTrustedCommentPrefix, kWhat);
    const auto global = DecodeField(lines[3], file.globalSignature.size(), "global signature");
    std::copy(global.begin(), global.end(), file.globalSignature.begin());
    return file;
}

std::string FormatSignatureFile(const SignatureFile& file) {
    if (!IsOneLineText(file.untrustedComment) || !IsOneLineText(file.trustedComment)) {
        throw SigningError(std::string(kWhat) + ": a comment must be one line without control characters");
    }
    std::array<unsigned char, kSignatureLineSize> signature{};
    const std::string_view algorithm = file.algorithm == SignatureAlgorithm::Prehashed ? kPrehashed : kLegacy;
    std::copy(algorithm.begin(), algorithm.end(), signature.begin());
    std::copy(file.keyId.begin(), file.keyId.end(), signature.begin() + 2);
    std::copy(file.signature.begin(), file.signature.end(), signature.begin() + 10);
    return std::string(kUntrustedCommentPrefix) + file.untrustedComment + "\n" + EncodeBase64(signature) + "\n" +
           std::string(kTrustedCommentPrefix) + file.trustedComment + "\n" + EncodeBase64(file.globalSignature) +
           "\n";
}

}  // namespace signing
