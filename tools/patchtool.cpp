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

constexpr const char* kUsage =
    "usage: patchtool COMMAND ARGUMENTS\n"
    "\n"
    "  list ARCHIVE [--pack]          one line per entry: name, method, compressed size,\n"
    "                                 uncompressed size, CRC-32 (tab-separated)\n"
    "  test ARCHIVE [--pack]          reads every entry and checks its CRC\n"
    "  extract ARCHIVE DIR [--pack]   extracts every entry below DIR, paths kept\n"
    "  pack create OUT.pkq DIR        makes a game pack of every file under DIR (names relative\n"
    "                                 to DIR with \"/\", sorted; data and names enciphered)\n"
    "  pack merge PACK SOURCE         merges the pack SOURCE into PACK: entries of the same name\n"
    "                                 (letter case ignored) are replaced\n"
    "  fetch URL FILE [--resume]      downloads URL into FILE the way the updater does (GET in\n"
    "                                 8192-byte steps; with --resume only the bytes beyond FILE's\n"
    "                                 size are asked for and appended); progress on a terminal\n"
    "  publish --old OLD --new NEW --revision R --server DIR [--volume-size BYTES] [--prepare]\n"
    "          [--force] [--new-server] [--sign SEC [--expires DAYS]]\n"
    "                                 publishes as revision R what the game tree NEW brings over\n"
    "                                 OLD (compared by content) into the patch server directory\n"
    "                                 DIR: R.zip with the added and changed files under the archive\n"
    "                                 folder \"R/\" (of a pack (.pkq) in both trees only its new and\n"
    "                                 changed entries, as a source pack the updater merges), and its\n"
    "                                 line(s) added to revisions_v2.txt, or to\n"
    "                                 prepare_revision_v2.txt with --prepare. R must be above every\n"
    "                                 revision both lists name. Files and pack entries NEW lacks are\n"
    "                                 named in a warning: the updater never deletes them. Progress\n"
    "                                 on a terminal, a summary at the end. With --sign, then signs\n"
    "                                 DIR as sign does; without it, a signed DIR is named as needing\n"
    "                                 sign again. Refused, so that no installation skips a revision:\n"
    "                                 R going live while the prepare list names a revision (promote\n"
    "                                 it first, or publish R with --prepare too), and, unless\n"
    "                                 --force, OLD that is not the tree the newest revision DIR\n"
    "                                 lists (live or prepared) was published from, by the record\n"
    "                                 DIR/published_trees.txt publish keeps (its digest of each\n"
    "                                 revision's tree, compared as publish compares trees). A DIR\n"
    "                                 without lists becomes a new patch server (said on stderr);\n"
    "                                 one that holds other files is refused unless --new-server.\n"
    "                                 Also writes DIR/R.index (see README: the release index)\n"
    "  publish --base --new NEW --revision R --server DIR [options as above]\n"
    "                                 publishes a base release: the whole tree NEW, as the first\n"
    "                                 revision of DIR (refused when DIR's lists name one); new\n"
    "                                 installations install it, then the revisions after it\n"
    "  promote --server DIR --revision R [--sign SEC [--expires DAYS]]\n"
    "                                 moves prepared revision R's lines from prepare_revision_v2.txt\n"
    "                                 to the end of revisions_v2.txt, each list replaced atomically,\n"
    "                                 revisions_v2.txt first (interrupted, R is in both lists, which\n"
    "                                 installations apply once; promote again completes it).\n"
    "                                 Refused when R is not prepared, a lower revision is still only\n"
    "                                 prepared, revisions_v2.txt names R or a higher one, or a patch\n"
    "                                 file of R is missing. Signs DIR afterwards as publish --sign\n"
    "                                 does, or names a signed DIR as needing sign again\n"
    "  keygen --public-key PUB --secret-key SEC\n"
    "                                 writes a new key pair in minisign's formats: SEC unencrypted\n"
    "                                 (as minisign -G -W writes it) with mode 0600, PUB the two-line\n"
    "                                 public key file; refuses to overwrite either\n"
    "  sign --server DIR --secret-key SEC [--expires DAYS]\n"
    "                                 writes DIR/release.manifest (the next sequence number, the\n"
    "                                 expiry DAYS days from now, default 30, and the size and SHA-256\n"
    "                                 of both lists and of every patch file they name), then its\n"
    "                                 signature release.manifest.minisig (minisign's prehashed ED\n"
    "                                 format), each atomically, the signature last. Run it again\n"
    "                                 before the expiry to keep a release valid\n"
    "  verify --server DIR|URL --public-key PUB|KEY\n"
    "                                 checks DIR's signed release as installations do: the signature\n"
    "                                 (by the key in the file PUB, or the one-line key KEY), the\n"
    "                                 expiry, every file's presence, size and SHA-256, and that the\n"
    "                                 manifest covers every file the lists name; prints each problem.\n"
    "                                 A patch server address URL is fetched first: the signature\n"
    "                                 and manifest, then what the signed manifest names\n"
    "\n"
    "  --pack                 ARCHIVE is a game pack: the built-in pack password, deciphered names\n"
    "                         (the default for an ARCHIVE whose file name holds .pkq, unless\n"
    "                         --password-file is given)\n"
    "  --password-file FILE   password of an enciphered plain archive: the file's bytes exactly\n"
    "  --volume-size BYTES    publish: split R.zip into volumes R.z01, R.z02, ..., R.zip of at most\n"
    "                         BYTES each (suffix k, m or g for KiB, MiB, GiB; at least 64k), as\n"
    "                         Info-ZIP's zip -s lays them out; an archive that fits stays whole\n"
    "  --prepare              publish: list R in prepare_revision_v2.txt (installations download it\n"
    "                         ahead but apply it only once promote has made it live)\n"
    "  --force                publish: over OLD even when it is not the newest revision's tree as\n"
    "                         the record has it (or DIR has no record, as one published before)\n"
    "  --new-server           publish: start a patch server in a DIR that holds other files\n"
    "  --base                 publish: the whole tree NEW as a base release (no --old)\n"
    "  --sign SEC             publish, promote: sign DIR afterwards with the secret key file SEC\n"
    "  --expires DAYS         publish, promote, sign: the signature's validity, 1 to 3650 days\n"
    "                         (default 30)\n"
    "\n"
    "Secret keys are minisign's: made by keygen or by minisign -G (-W). An encrypted one is opened\n"
    "with the password in the environment variable PATCHTOOL_KEY_PASSWORD. minisign -V -p PUB -m\n"
    "DIR/release.manifest checks a signature too, and minisign -S signs a manifest patchtool wrote.\n"
    "\n"
    "A split archive (T.z01, T.z02, ..., T.zip) is opened through its .zip file; a volume given\n"
    "instead is answered with that hint.\n"
    "Archives written (publish, pack create) store an entry whose data deflating does not make\n"
    "smaller, as Info-ZIP's zip does.\n"
    "pack merge writes PACK.copying beside PACK and swaps it in, keeping the old pack as\n"
    "PACK.backup until it has succeeded; a tool run has no staging passes after it, so that backup\n"
    "is then deleted (an existing PACK.backup is an older original and is left alone). On failure\n"
    "the backup stays.\n"
    "\n"
    "publish writes the archive and its volumes first and the list last (atomically), so an\n"
    "interrupted publish lists nothing; run it again.\n"
    "\n"
    "Exit status: 0 success, 1 failure (one line on stderr naming the archive, or the address\n"
    "for fetch, and the cause; for publish the reason, with every path concerned; for verify one\n"
    "line per problem), 2 usage error.\n";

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
