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
