// Boxes of failed transfers.
#include "update/transfer_failure_box.h"

#include "platform/file_error_box.h"
#include "platform/message_box.h"
#include "platform/module_path.h"

namespace update {

void ShowTransferFailureBox(const net::TransferFailure& failure) {
    switch (failure.cause) {
        case net::TransferFailure::Cause::Answer:
            break;
        case net::TransferFailure::Cause::Network:
            platform::MessageBox(failure.reason + ".", platform::ApplicationName(), platform::MB_ICONEXCLAMATION);
            break;
        case net::TransferFailure::Cause::LocalFile:
            if (failure.file) platform::ShowFileErrorBox(*failure.file);
            break;
    }
}

}  // namespace update
