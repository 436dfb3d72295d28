// The box a failed transfer shows before the run reports the file it could not fetch.
#pragma once

#include "net/http_download.h"

namespace update {

// A network failure shows its reason in an OK box with the exclamation icon, a local file that
// could not be written the file-error box; an answer that does not fit shows none (the run's own
// failure box follows). Blocks the worker until the box is confirmed.
void ShowTransferFailureBox(const net::TransferFailure& failure);

}  // namespace update
