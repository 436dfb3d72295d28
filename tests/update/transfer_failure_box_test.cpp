// The boxes the run shows for a failed transfer, by where its cause lies.
#include "update/transfer_failure_box.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/message_box.h"
#include "tests/support/recording_box_host.h"

namespace {

using Cause = net::TransferFailure::Cause;

TEST(TransferFailureBoxTest, NetworkAndLocalFileShowTheirBoxAnAnswerNone) {
    testing_support::RecordingBoxHost boxes;
    update::ShowTransferFailureBox({Cause::Answer, "Could not download http://s/a: the server answered with status 404", {}});
    EXPECT_TRUE(boxes.Boxes().empty());

    update::ShowTransferFailureBox({Cause::Network, "Could not download http://s/a: no data arrived for 60 s", {}});
    update::ShowTransferFailureBox({Cause::LocalFile, "Could not write /i/a.zip", platform::FileException(ENOSPC, "/i/a.zip")});
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Could not download http://s/a: no data arrived for 60 s.");
    EXPECT_EQ(shown[0].flags, platform::MB_ICONEXCLAMATION);
    EXPECT_EQ(shown[1].text, "A file error occurred on /i/a.zip: No space left on device.");
}

}  // namespace
