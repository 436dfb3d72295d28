// patchtool: archive inspection, pack making and merging, transfers, publishing and signing for
// operators.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/archive_access.h"
#include "tools/commands.h"
#include "tools/failure_report.h"

namespace {

// One command: its words, its operands, whether it reads archives (takes --pack and
// --password-file), whether it downloads (takes --resume), whether it publishes (takes
// --prepare, --force, --new-server and --base), and the options with a value it takes (" --a --b ").
struct CommandDefinition {
    const char* words;
    const char* operands;
    int operandCount;
    bool readsArchives;
    bool downloads;
    bool publishes;
    const char* valueOptions;
    int (*run)(const CommandArguments&);
};

constexpr CommandDefinition kCommands[] = {
    {"list", "ARCHIVE", 1, true, false, false, "", ListCommand},
    {"test", "ARCHIVE", 1, true, false, false, "", TestCommand},
    {"extract", "ARCHIVE DIR", 2, true, false, false, "", ExtractCommand},
    {"pack create", "OUT.pkq DIR", 2, false, false, false, "", PackCreateCommand},
    {"pack merge", "PACK SOURCE", 2, false, false, false, "", PackMergeCommand},
    {"fetch", "URL FILE", 2, false, true, false, "", FetchCommand},
    {"publish", "no operands, only options", 0, false, false, true,
     " --old --new --revision --server --volume-size --sign --expires ", PublishCommand},
    {"promote", "no operands, only options", 0, false, false, false, " --server --revision --sign --expires ",
     PromoteCommand},
    {"keygen", "no operands, only options", 0, false, false, false, " --public-key --secret-key ", KeygenCommand},
    {"sign", "no operands, only options", 0, false, false, false, " --server --secret-key --expires ", SignCommand},
    {"verify", "no operands, only options", 0, false, false, false, " --server --public-key ", VerifyCommand},
};

// A summary; the manual page patchtool(1) describes every command, option and file.
constexpr const char* kUsage =
    "usage: patchtool COMMAND ARGUMENTS\n"
    "\n"
    "  list ARCHIVE [--pack]          one line per entry: name, method, sizes, CRC-32\n"
    "  test ARCHIVE [--pack]          reads every entry and checks its CRC\n"
    "  extract ARCHIVE DIR [--pack]   extracts every entry below DIR, paths kept\n"
    "  pack create OUT.pkq DIR        makes a game pack of every file under DIR\n"
    "  pack merge PACK SOURCE         merges the pack SOURCE into PACK\n"
    "  fetch URL FILE [--resume]      downloads URL into FILE the way the updater does\n"
    "  publish --old OLD --new NEW --revision R --server DIR [--volume-size BYTES] [--prepare]\n"
    "          [--force] [--new-server] [--sign SEC [--expires DAYS]]\n"
    "                                 publishes as revision R what NEW brings over OLD into the\n"
    "                                 patch server directory DIR\n"
    "  publish --base --new NEW --revision R --server DIR [options as above]\n"
    "                                 publishes the whole tree NEW as DIR's first revision\n"
    "  promote --server DIR --revision R [--sign SEC [--expires DAYS]]\n"
    "                                 makes prepared revision R live\n"
    "  keygen --public-key PUB --secret-key SEC\n"
    "                                 writes a new minisign key pair\n"
    "  sign --server DIR --secret-key SEC [--expires DAYS]\n"
    "                                 writes and signs DIR's release manifest\n"
    "  verify --server DIR|URL --public-key PUB|KEY\n"
    "                                 checks a signed release as installations do\n"
    "\n"
    "  --pack                 ARCHIVE is a game pack (the default for a name holding .pkq)\n"
    "  --password-file FILE   password of an enciphered plain archive: the file's bytes\n"
    "  --volume-size BYTES    publish: split R.zip into volumes (k, m, g; at least 64k)\n"
    "  --prepare              publish: list R in prepare_revision_v2.txt\n"
    "  --force                publish: over OLD even when the record names another tree\n"
    "  --new-server           publish: start a patch server in a DIR that holds other files\n"
    "  --base                 publish: the whole tree NEW as a base release (no --old)\n"
    "  --sign SEC             publish, promote: sign DIR afterwards with the secret key SEC\n"
    "  --expires DAYS         publish, promote, sign: the signature's validity (default 30)\n"
    "\n"
    "An encrypted secret key is opened with the password in PATCHTOOL_KEY_PASSWORD.\n"
    "Exit status: 0 success, 1 failure (the cause on stderr), 2 usage error.\n"
    "The manual page patchtool(1) says more: man patchtool\n";

// Where the value of an option goes, when the command takes it; null otherwise.
std::string* OptionValue(const CommandDefinition& command, CommandArguments& args, const std::string& option) {
    if (std::string_view(command.valueOptions).find(" " + option + " ") == std::string_view::npos) return nullptr;
    if (option == "--old") return &args.oldTree;
    if (option == "--new") return &args.newTree;
    if (option == "--revision") return &args.revision;
    if (option == "--server") return &args.server;
    if (option == "--volume-size") return &args.volumeSize;
    if (option == "--public-key") return &args.publicKey;
    if (option == "--secret-key" || option == "--sign") return &args.secretKey;
    if (option == "--expires") return &args.expires;
    return nullptr;
}

// Finds the command named by argv[1] (and argv[2] for two-word commands); sets words to the
// number of arguments its name took.
const CommandDefinition* FindCommand(int argc, char** argv, int& words) {
    for (const CommandDefinition& command : kCommands) {
        const char* space = std::strchr(command.words, ' ');
        if (space == nullptr) {
            if (std::strcmp(argv[1], command.words) == 0) {
                words = 1;
                return &command;
            }
        } else if (argc > 2 && std::string(argv[1]) == std::string(command.words, space) &&
                   std::strcmp(argv[2], space + 1) == 0) {
            words = 2;
            return &command;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, stdout);
        return kExitSuccess;
    }
    int words = 0;
    const CommandDefinition* command = FindCommand(argc, argv, words);
    if (command == nullptr) return UsageError(std::string("unknown command '") + argv[1] + "'");

    CommandArguments args;
    bool optionsEnded = false;
    for (int i = 1 + words; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            args.operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return kExitSuccess;
        } else if (command->readsArchives && arg == "--pack") {
            args.pack = true;
        } else if (command->readsArchives && arg == "--password-file" && i + 1 < argc) {
            args.passwordFile = argv[++i];
        } else if (command->downloads && arg == "--resume") {
            args.resume = true;
        } else if (command->publishes && arg == "--prepare") {
            args.prepare = true;
        } else if (command->publishes && arg == "--force") {
            args.force = true;
        } else if (command->publishes && arg == "--new-server") {
            args.newServer = true;
        } else if (command->publishes && arg == "--base") {
            args.base = true;
        } else if (OptionValue(*command, args, arg) != nullptr && i + 1 < argc) {
            *OptionValue(*command, args, arg) = argv[++i];
        } else {
            return UsageError(std::string(command->words) + ": unknown option '" + arg + "'");
        }
    }
    if (static_cast<int>(args.operands.size()) != command->operandCount) {
        return UsageError(std::string(command->words) + " takes " + command->operands);
    }
    if (args.pack && !args.passwordFile.empty()) {
        return UsageError(std::string(command->words) + ": --pack and --password-file exclude each other");
    }
    if (command->readsArchives && args.passwordFile.empty() && IsPackName(args.operands[0])) args.pack = true;
    return command->run(args);
}
