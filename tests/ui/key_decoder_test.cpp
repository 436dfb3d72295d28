// Tests of splitting terminal input into keys.
#include "ui/front/console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace {

// Checks KeyDecoder, which takes raw terminal bytes in pieces and returns only plain keys. It
// drops escape sequences whole, even when a sequence is split across reads. Feed keeps state
// between calls, so a lone ESC stays pending until more bytes arrive or EscapeTimedOut is called.
struct DecodeCase {
    const char* name;
    std::vector<std::string> reads;  // what each read returned
    std::string keys;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class KeyDecoderTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecoderTest, KeepsKeysAndDropsSequencesWhole) {
    ui::console::KeyDecoder decoder;
    std::string keys;
    // The output of every read is joined, so a sequence split across reads must vanish as a whole.
    for (const std::string& read : GetParam().reads) keys += decoder.Feed(read);
    EXPECT_EQ(keys, GetParam().keys);
}

// The ESC-prefixed letter is dropped together with its ESC, as are non-ASCII bytes. Ctrl-C and
// Ctrl-D pass through. The CAN byte 0x18 ends an unfinished sequence, so the "n" after it counts
// as a key.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyDecoderTest,
    testing::Values(DecodeCase{"letters_and_enter", {"wd\r"}, "wd\r"},
                    // Left is ESC [ D: its D must not toggle direct start.
                    DecodeCase{"arrow_keys", {"\x1b[D\x1b[A", "c"}, "c"},
                    DecodeCase{"sequence_split_across_reads", {"\x1b", "[", "1;5", "D", "h"}, "h"},
                    DecodeCase{"function_keys", {"\x1bOP\x1b[15~o"}, "o"},
                    DecodeCase{"alt_with_a_key", {"\x1b" "d", "w"}, "w"},
                    DecodeCase{"non_ascii_bytes", {"\xEC\x97\x85y"}, "y"},
                    DecodeCase{"control_keys_pass", {"\x03\x04"}, "\x03\x04"},
                    DecodeCase{"cancel_ends_a_sequence", {"\x1b[1\x18n"}, "n"}),
    testing_support::CaseName());

TEST(KeyDecoderTest, LoneEscapeTimesOutAndTheNextKeyCounts) {
    ui::console::KeyDecoder decoder;
    // A lone ESC could still be the start of a sequence, so nothing comes out yet.
    EXPECT_EQ(decoder.Feed("\x1b"), "");
    EXPECT_TRUE(decoder.AwaitingEscape());
    decoder.EscapeTimedOut();
    EXPECT_FALSE(decoder.AwaitingEscape());
    EXPECT_EQ(decoder.Feed("d"), "d");
}

}  // namespace
