// Tests of the file-error box.
#include "platform/file_error_box.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/case_name.h"
#include "tests/support/recording_box_host.h"

namespace {

struct FileErrorCase {
    const char* name;
    int error;
    std::string path;
    std::string text;
};

void PrintTo(const FileErrorCase& c, std::ostream* os) { *os << c.name; }

class FileErrorBoxTest : public testing::TestWithParam<FileErrorCase> {};

TEST_P(FileErrorBoxTest, NamesTheFileAndTheSystemText) {
    testing_support::RecordingBoxHost host;
    platform::ShowFileErrorBox(platform::FileException(GetParam().error, GetParam().path));
    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, GetParam().text);
    EXPECT_EQ(boxes[0].caption, "platform_test");
    EXPECT_EQ(boxes[0].flags, 0x30u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileErrorBoxTest,
    testing::Values(
        FileErrorCase{"disk_full", ENOSPC, "/opt/game/updater.revision.txt",
                      "A file error occurred on /opt/game/updater.revision.txt: No space left on device."},
        FileErrorCase{"too_large", EFBIG, "/g/zaduvav.option.xml",
                      "A file error occurred on /g/zaduvav.option.xml: File too large."},
        FileErrorCase{"input_output", EIO, "x", "A file error occurred on x: Input/output error."}),
    testing_support::CaseName());

}  // namespace
