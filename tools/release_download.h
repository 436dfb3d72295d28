// Fetching a signed release from a patch server address, to check it as a directory.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "signing/public_key.h"

// True for an http:// or https:// address.
bool IsServerAddress(const std::string& text);

// Downloads the release at the patch server address `url` into the directory `into` as the
// updater fetches files: the signature and the manifest, then, once the signature holds with one
// of keys, both lists and every file the manifest names. No answer is taken whole when the server
// announces more than is allowed: the signature and manifest over their caps, a manifest file
// over its recorded size, a list over the manifest's cap. Returns the problems met, one line
// each; a file that could not be fetched is left out, so checking `into` reports it missing.
std::vector<std::string> DownloadRelease(const std::string& url, const std::filesystem::path& into,
                                         std::span<const signing::PublicKey> keys);
