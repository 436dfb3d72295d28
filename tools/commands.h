// The patchtool commands: each takes its parsed arguments and returns the process exit status.
#pragma once

#include <string>
#include <vector>

// Arguments of one command after its command words.
struct CommandArguments {
    std::vector<std::string> operands;
    bool pack = false;         // --pack: a game pack (pack password, deciphered names)
    std::string passwordFile;  // --password-file: password bytes for enciphered plain archives
    bool resume = false;       // --resume: continue a partial download
    // publish
    std::string oldTree;       // --old: the game tree installations have now
    std::string newTree;       // --new: the game tree of the revision
    std::string revision;      // --revision: its number (publish, promote)
    std::string server;        // --server: the patch server directory
    std::string volumeSize;    // --volume-size: split the archive into volumes of at most this
    bool prepare = false;      // --prepare: list it in the prepare list
    bool force = false;        // --force: publish over OLD even when it is not the newest revision's tree
    bool newServer = false;    // --new-server: start a patch server in a directory holding other files
    bool base = false;         // --base: publish the whole of NEW, without OLD
    // signing
    std::string publicKey;     // --public-key: a .pub file or the one-line key
    std::string secretKey;     // --secret-key (keygen, sign) or --sign (publish, promote): the secret key file
    std::string expires;       // --expires: days the signature holds
};

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int ListCommand(const CommandArguments& args);         // ARCHIVE
int TestCommand(const CommandArguments& args);         // ARCHIVE
int ExtractCommand(const CommandArguments& args);      // ARCHIVE DIR
int PackCreateCommand(const CommandArguments& args);   // OUT DIR
int PackMergeCommand(const CommandArguments& args);    // PACK SOURCE
int FetchCommand(const CommandArguments& args);        // URL FILE
int PublishCommand(const CommandArguments& args);      // --old OLD --new NEW --revision R --server DIR
int PromoteCommand(const CommandArguments& args);      // --server DIR --revision R
int KeygenCommand(const CommandArguments& args);       // --public-key PUB --secret-key SEC
int SignCommand(const CommandArguments& args);         // --server DIR --secret-key SEC
int VerifyCommand(const CommandArguments& args);       // --server DIR|URL --public-key PUB|KEY
