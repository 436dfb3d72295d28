// patchtool keygen: a new minisign key pair, the secret key unencrypted and readable by its owner
// only.
#include <cerrno>
#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/file_status.h"
#include "signing/secret_key.h"
#include "tools/commands.h"
#include "tools/failure_report.h"

namespace {

constexpr std::uint32_t kOwnerOnly = 0600;
constexpr std::uint32_t kEveryoneReads = 0644;

void CreateNew(const std::string& path, const std::string& bytes, std::uint32_t permissions) {
    platform::AtomicFileWriter writer(path);
    if (!writer.Open(permissions)) throw platform::FileException(errno, path);
    writer.Write(bytes);
    writer.CommitNew();
}

}  // namespace

int KeygenCommand(const CommandArguments& args) {
    if (args.publicKey.empty() || args.secretKey.empty()) {
        return UsageError("keygen needs --public-key and --secret-key");
    }
    return RunReportingFailures("keygen", [&] {
        // Checked before anything is written; CommitNew still refuses one that appears meanwhile.
        for (const std::string& path : {args.secretKey, args.publicKey}) {
            if (platform::GetLinkStatus(path)) throw platform::FileException(EEXIST, path);
        }
        const signing::KeyPair pair = signing::GenerateKeyPair();
        CreateNew(args.secretKey, signing::SecretKeyFile(pair.secretKey), kOwnerOnly);
        CreateNew(args.publicKey, signing::PublicKeyFile(pair.publicKey), kEveryoneReads);
        std::printf("key %s: secret key in %s (keep it secret), public key in %s:\n%s\n",
                    signing::KeyIdText(pair.publicKey.id).c_str(), args.secretKey.c_str(), args.publicKey.c_str(),
                    signing::PublicKeyText(pair.publicKey).c_str());
        return kExitSuccess;
    });
}
