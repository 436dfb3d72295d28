// Tests of LoadConfig: every missing key, broken files, and the values it reads.
#include "settings/updater_config.h"

#include "settings/exit_codes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/message_box.h"
#include "platform/text_file.h"
#include "settings/download_rate.h"
#include "tests/settings/installation_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/test_config.h"

namespace {

using testing_support::TestConfig;

constexpr int kLoaded = 100;

[[noreturn]] void LoadConfigInChild() {
    LoadConfig();
    std::exit(kLoaded);
}

class LoadConfigTest : public app_testing::InstallationTest {};

// Writes the caption a box's OK button would have to stderr, and answers OK.
class ButtonCaptionBoxHost : public platform::BoxHost {
public:
    int ShowBox(const std::string&, const std::string&, unsigned) override {
        std::fprintf(stderr, "OK button: %s\n", platform::CurrentBoxButtonLabels().ok.c_str());
        return platform::IDOK;
    }
    void BeforeExit(int) override {}
};

// A box's cause, with {config} standing for the configuration file's path as ModuleDir gives it.
std::string Cause(std::string cause) {
    const std::string path = ModuleDir + "updater.config.xml";
    for (auto at = cause.find("{config}"); at != std::string::npos; at = cause.find("{config}")) {
        cause.replace(at, 8, path);
    }
    return cause;
}

// The cause of a missing or empty key of the element `element`.
std::string MissingKey(const std::string& element, const std::string& key) {
    return "{config}: no <" + element + " Key=\"" + key + "\" Value=\"...\"/> with a value";
}

std::string ElementOf(const std::string& key) {
    return key == "Revisions" || key == "Notice" || key == "Home" ? "URL" : "String";
}

// --- a missing key ends at its own site, with the configured error text -------------------

struct MissingKeyCase {
    const char* name;
    const char* key;
    int site;
};

void PrintTo(const MissingKeyCase& c, std::ostream* os) { *os << c.name; }

class MissingKeyTest : public app_testing::InstallationTest,
                       public testing::WithParamInterface<MissingKeyCase> {};

TEST_P(MissingKeyTest, DroppedKeyEndsAtItsSiteNamingTheKey) {
    TestConfig().Drop(GetParam().key).WriteTo(install_.Path());
    EXPECT_EXIT(LoadConfigInChild(), testing::ExitedWithCode(kExitFatalBox),
                FatalPattern(GetParam().site, TestConfig::DefaultValue("UpdaterConfigXMLError") + "\n" +
                                                  Cause(MissingKey(ElementOf(GetParam().key), GetParam().key))));
}

TEST_P(MissingKeyTest, EmptyValueEndsAtItsSiteNamingTheKey) {
    TestConfig().Set(GetParam().key, "").WriteTo(install_.Path());
    EXPECT_EXIT(LoadConfigInChild(), testing::ExitedWithCode(kExitFatalBox),
                FatalPattern(GetParam().site, TestConfig::DefaultValue("UpdaterConfigXMLError") + "\n" +
                                                  Cause(MissingKey(ElementOf(GetParam().key), GetParam().key))));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MissingKeyTest,
    testing::Values(
        MissingKeyCase{"Revisions", "Revisions", 143}, MissingKeyCase{"Notice", "Notice", 144},
        MissingKeyCase{"Home", "Home", 145}, MissingKeyCase{"Checking", "Checking", 147},
        MissingKeyCase{"Prepairing", "Prepairing", 148},
        MissingKeyCase{"Downloading", "Downloading", 149},
        MissingKeyCase{"Updating", "Updating", 150}, MissingKeyCase{"Repairing", "Repairing", 151},
        MissingKeyCase{"Arranging", "Arranging", 152},
        MissingKeyCase{"Extracting", "Extracting", 153}, MissingKeyCase{"Merging", "Merging", 154},
        MissingKeyCase{"MergingWarning", "MergingWarning", 155},
        MissingKeyCase{"Complete", "Complete", 156}, MissingKeyCase{"Fail", "Fail", 157},
        MissingKeyCase{"Close", "Close", 158}, MissingKeyCase{"Cancel", "Cancel", 159},
        MissingKeyCase{"Start", "Start", 160}, MissingKeyCase{"DirectlyRun", "DirectlyRun", 161},
        MissingKeyCase{"WindowMode", "WindowMode", 162},
        MissingKeyCase{"CancelQuestion", "CancelQuestion", 163},
        MissingKeyCase{"Option", "Option", 164}, MissingKeyCase{"Update", "Update", 165},
        MissingKeyCase{"Block_msnshell", "Block_msnshell", 166},
        MissingKeyCase{"Notice_msnshell", "Notice_msnshell", 167},
        MissingKeyCase{"UpdaterConfigXMLNotExist", "UpdaterConfigXMLNotExist", 168},
        MissingKeyCase{"UpdaterRevisionTxtNotExist", "UpdaterRevisionTxtNotExist", 170},
        MissingKeyCase{"FailedFlashPlayerInit", "FailedFlashPlayerInit", 171},
        MissingKeyCase{"DuplicatedRunImpossible", "DuplicatedRunImpossible", 172},
        MissingKeyCase{"CannotRunVy_exe", "CannotRunVy_exe", 173},
        MissingKeyCase{"UpdaterOptionXMLError", "UpdaterOptionXMLError", 174},
        MissingKeyCase{"CannotOpenUpdaterOptionXML", "CannotOpenUpdaterOptionXML", 175},
        MissingKeyCase{"PrefixError", "PrefixError", 176},
        MissingKeyCase{"CannotOpenFlashOCX", "CannotOpenFlashOCX", 177},
        MissingKeyCase{"FailedConnectServer", "FailedConnectServer", 178},
        MissingKeyCase{"FailedDownLoadList", "FailedDownLoadList", 179},
        MissingKeyCase{"FailedAnalysisDownLoadList", "FailedAnalysisDownLoadList", 180},
        MissingKeyCase{"FailedDownLoadFile", "FailedDownLoadFile", 181},
        MissingKeyCase{"FailedUpdateFile", "FailedUpdateFile", 182},
        MissingKeyCase{"FailedDownLoadPrepareList", "FailedDownLoadPrepareList", 183},
        MissingKeyCase{"FailedAnalyDnLoadPrepareList", "FailedAnalyDnLoadPrepareList", 184}),
    testing_support::CaseName());

// --- broken or odd files -----------------------------------------------------------------

struct FileCase {
    const char* name;
    std::function<std::optional<std::string>()> content;  // nullopt: no file
    int site;
    std::string text;
    std::string cause;  // the line below the text; {config}: the file's path
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ConfigFileTest : public app_testing::InstallationTest,
                       public testing::WithParamInterface<FileCase> {};

TEST_P(ConfigFileTest, EndsAtTheSiteWithTheTextAndTheCause) {
    if (const auto content = GetParam().content()) install_.Write("updater.config.xml", *content);
    EXPECT_EXIT(LoadConfigInChild(), testing::ExitedWithCode(kExitFatalBox),
                FatalPattern(GetParam().site, GetParam().text + "\n" + Cause(GetParam().cause)));
}

const std::string kMissing = kConfigMissingText;
const std::string kWrongVersion = kConfigWrongVersionText;
const std::string kConfigured = TestConfig::DefaultValue("UpdaterConfigXMLError");

std::string Truncated(std::size_t keep) { return TestConfig().Text().substr(0, keep); }

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigFileTest,
    testing::Values(
        FileCase{"missing_file", [] { return std::nullopt; }, 76, kMissing, "{config}: No such file or directory"},
        FileCase{"empty_file", [] { return std::string(); }, 143, kWrongVersion, MissingKey("URL", "Revisions")},
        FileCase{"text_without_markup", [] { return std::string("just words\r\n"); }, 143, kWrongVersion,
                 MissingKey("URL", "Revisions")},
        // The reader stops at the first zero byte, so binary data reads as an empty text.
        FileCase{"binary_bytes",
                 [] {
                     std::string bytes;
                     for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 7919) & 0xFF));
                     return bytes;
                 },
                 143, kWrongVersion, MissingKey("URL", "Revisions")},
        FileCase{"zero_byte_inside_the_root",
                 [] {
                     std::string text = TestConfig().Text();
                     text.insert(text.find("<String"), 1, '\0');
                     return text;
                 },
                 147, kWrongVersion, MissingKey("String", "Checking")},
        FileCase{"mismatched_end_tag", [] { return std::string("<Updater></Other>"); }, 91, kMissing,
                 "{config}: line 1, column 18: '<Updater> ... </Other>' is not wel-formed."},
        FileCase{"unclosed_empty_tag", [] { return std::string("<Updater/ >"); }, 91, kMissing,
                 "{config}: line 1, column 10: Element must be closed."},
        FileCase{"instruction_right_before_the_end_tag",
                 [] {
                     std::string text = TestConfig().Text();
                     text.insert(text.find("</Updater>"), "<?pi?>\r\n");
                     return text;
                 },
                 91, kMissing, "{config}: line 45, column 3: Element must be closed."},
        FileCase{"truncated_in_the_first_string",
                 [] { return Truncated(TestConfig().Text().find("Looking") + 4); }, 148, kWrongVersion,
                 MissingKey("String", "Prepairing")},
        FileCase{"truncated_in_the_end_tag",
                 [] { return Truncated(TestConfig().Text().size() - 5); }, 91, kMissing,
                 "{config}: line 44, column 3: it must be closed with </Updater>"},
        FileCase{"nesting_deeper_than_the_reader_takes",
                 [] {
                     std::string deep;
                     for (int i = 0; i < 200000; ++i) deep += "<a>";
                     return deep;
                 },
                 91, kMissing, "{config}: line 1, column 3001: Elements must not be nested deeper than 1000 levels."},
        FileCase{"fifty_megabytes_without_markup", [] { return std::string(50u << 20, 'x'); }, 143, kWrongVersion,
                 MissingKey("URL", "Revisions")},
        FileCase{"key_in_lower_case",
                 [] {
                     return TestConfig().Drop("Checking").Append("String", "checking", "x").Text();
                 },
                 147, kConfigured, MissingKey("String", "Checking")},
        FileCase{"string_element_does_not_give_an_address",
                 [] {
                     return TestConfig().Drop("Revisions").Append("String", "Revisions", "http://x/").Text();
                 },
                 143, kConfigured, MissingKey("URL", "Revisions")},
        FileCase{"url_element_does_not_give_a_text",
                 [] { return TestConfig().Drop("Cancel").Append("URL", "Cancel", "Cancel").Text(); },
                 159, kConfigured, MissingKey("String", "Cancel")},
        FileCase{"error_text_missing_too_gives_the_built_in_text",
                 [] { return TestConfig().Drop("UpdaterConfigXMLError").Drop("Start").Text(); },
                 160, kWrongVersion, MissingKey("String", "Start")},
        FileCase{"empty_error_text_gives_the_built_in_text",
                 [] { return TestConfig().Set("UpdaterConfigXMLError", "").Drop("Home").Text(); },
                 145, kWrongVersion, MissingKey("URL", "Home")},
        FileCase{"only_the_first_missing_key_is_reported",
                 [] { return TestConfig().Drop("Fail").Drop("Notice").Drop("Option").Text(); },
                 144, kConfigured, MissingKey("URL", "Notice")},
        FileCase{"element_without_value_counts_as_missing",
                 [] {
                     std::string text = TestConfig().Text();
                     const std::string element = "<String Key=\"Close\" Value=\"Close\" />";
                     text.replace(text.find(element), element.size(), "<String Key=\"Close\" />");
                     return text;
                 },
                 158, kConfigured, MissingKey("String", "Close")},
        FileCase{"element_without_key_counts_as_missing",
                 [] {
                     std::string text = TestConfig().Text();
                     const std::string element = "<String Key=\"Update\"";
                     text.replace(text.find(element), element.size(), "<String Name=\"Update\"");
                     return text;
                 },
                 165, kConfigured, MissingKey("String", "Update")}),
    testing_support::CaseName());

TEST_F(LoadConfigTest, DirectoryInPlaceOfTheFileEndsAtSite76) {
    std::filesystem::create_directory(install_ / "updater.config.xml");
    EXPECT_EXIT(LoadConfigInChild(), testing::ExitedWithCode(kExitFatalBox),
                FatalPattern(76, kMissing + "\n" + Cause("{config}: Is a directory")));
}

// --- values that load -------------------------------------------------------------------

TEST_F(LoadConfigTest, CompleteFileFillsEveryKey) {
    TestConfig().WriteTo(install_.Path());
    LoadConfig();
    for (const auto keys : {ConfigUrlKeys(), ConfigStringKeys()}) {
        for (const ConfigKey& key : keys) {
            EXPECT_EQ(UpdaterConfig.*key.field, TestConfig::DefaultValue(key.key)) << key.key;
        }
    }
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(LoadConfigTest, TablesHoldThreeAddressesAndThirtyEightTexts) {
    EXPECT_EQ(ConfigUrlKeys().size(), 3u);
    EXPECT_EQ(ConfigStringKeys().size(), 38u);
}

struct ValueCase {
    const char* name;
    std::function<std::string()> content;
    std::string UpdaterConfigRecord::*field;
    std::string expected;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class ConfigValueTest : public app_testing::InstallationTest,
                        public testing::WithParamInterface<ValueCase> {};

TEST_P(ConfigValueTest, ReadsTheValue) {
    install_.Write("updater.config.xml", GetParam().content());
    LoadConfig();
    EXPECT_EQ(UpdaterConfig.*GetParam().field, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ConfigValueTest,
    testing::Values(
        ValueCase{"first_of_two_wins",
                  [] { return TestConfig().Append("String", "Start", "Second").Text(); },
                  &UpdaterConfigRecord::Start, TestConfig::DefaultValue("Start")},
        ValueCase{"value_over_two_lines_is_joined",
                  [] { return TestConfig().Set("Complete", "All\r\ndone").Text(); },
                  &UpdaterConfigRecord::Complete, "Alldone"},
        ValueCase{"entities_are_decoded",
                  [] { return TestConfig().Set("Fail", "a &amp; b &lt;c&gt; &quot;d&quot;").Text(); },
                  &UpdaterConfigRecord::Fail, "a & b <c> \"d\""},
        ValueCase{"blanks_are_kept",
                  [] { return TestConfig().Set("Close", "  Close  ").Text(); },
                  &UpdaterConfigRecord::Close, "  Close  "},
        ValueCase{"korean_utf8",
                  [] { return TestConfig().Set("Cancel", "취소").Text(); },
                  &UpdaterConfigRecord::Cancel, "취소"},
        ValueCase{"invalid_utf8_bytes_are_kept",
                  [] { return TestConfig().Set("Cancel", "\xC3\xEB\xBC\xD2").Text(); },
                  &UpdaterConfigRecord::Cancel, "\xC3\xEB\xBC\xD2"},
        ValueCase{"lf_only_line_ends",
                  [] {
                      std::string text = TestConfig().Text();
                      std::erase(text, '\r');
                      return text;
                  },
                  &UpdaterConfigRecord::Home, TestConfig::DefaultValue("Home")},
        ValueCase{"fifty_megabytes_of_padding_inside_the_root",
                  [] {
                      std::string text = TestConfig().Text();
                      text.insert(text.find("</Updater>"), std::string(50u << 20, ' '));
                      return text;
                  },
                  &UpdaterConfigRecord::FailedAnalyDnLoadPrepareList,
                  TestConfig::DefaultValue("FailedAnalyDnLoadPrepareList")},
        ValueCase{"other_children_and_attributes_are_ignored",
                  [] {
                      std::string text = TestConfig().Text();
                      text.insert(text.find("</Updater>"),
                                  "<Other Key=\"Home\" Value=\"no\"/><!-- note -->text");
                      return text;
                  },
                  &UpdaterConfigRecord::Home, TestConfig::DefaultValue("Home")},
        ValueCase{"optional_disk_space_text",
                  [] {
                      return TestConfig()
                          .Append("String", "NotEnoughDiskSpace", "{needed} MB needed, {available} MB free")
                          .Text();
                  },
                  &UpdaterConfigRecord::NotEnoughDiskSpace, "{needed} MB needed, {available} MB free"},
        ValueCase{"optional_disk_space_text_absent", [] { return TestConfig().Text(); },
                  &UpdaterConfigRecord::NotEnoughDiskSpace, ""},
        ValueCase{"optional_disk_space_text_first_of_two_wins",
                  [] {
                      return TestConfig()
                          .Append("String", "NotEnoughDiskSpace", "first")
                          .Append("String", "NotEnoughDiskSpace", "second")
                          .Text();
                  },
                  &UpdaterConfigRecord::NotEnoughDiskSpace, "first"},
        ValueCase{"url_element_does_not_give_the_disk_space_text",
                  [] { return TestConfig().Append("URL", "NotEnoughDiskSpace", "x").Text(); },
                  &UpdaterConfigRecord::NotEnoughDiskSpace, ""},
        ValueCase{"optional_release_keys",
                  [] {
                      return TestConfig()
                          .Append("String", "ReleaseKey", "RWQfirst RWQsecond")
                          .Text();
                  },
                  &UpdaterConfigRecord::ReleaseKey, "RWQfirst RWQsecond"},
        ValueCase{"optional_release_keys_absent", [] { return TestConfig().Text(); },
                  &UpdaterConfigRecord::ReleaseKey, ""},
        ValueCase{"optional_stopped_text",
                  [] { return TestConfig().Append("String", "UpdateStopped", "Paused; Update goes on").Text(); },
                  &UpdaterConfigRecord::UpdateStopped, "Paused; Update goes on"},
        ValueCase{"optional_stopped_text_absent", [] { return TestConfig().Text(); },
                  &UpdaterConfigRecord::UpdateStopped, ""}),
    testing_support::CaseName());

// --- the configurations shipped in dist/ --------------------------------------------------

struct ShippedCase {
    const char* name;
    const char* file;
    const char* diskSpaceText;  // the exact NotEnoughDiskSpace text, or null: only its placeholders
    platform::BoxButtonLabels buttons;
    const char* noticeNotLoaded;
};

void PrintTo(const ShippedCase& c, std::ostream* os) { *os << c.name; }

class ShippedConfigTest : public app_testing::InstallationTest,
                          public testing::WithParamInterface<ShippedCase> {};

TEST_P(ShippedConfigTest, LoadsWithEveryKeyAndTheDiskSpaceText) {
    std::filesystem::copy_file(std::filesystem::path(DIST_DIR) / GetParam().file,
                               install_ / "updater.config.xml");
    // In a child first: a failing load would end this process as a success.
    ASSERT_EXIT(LoadConfigInChild(), testing::ExitedWithCode(kLoaded), "");
    LoadConfig();
    const std::string& text = UpdaterConfig.NotEnoughDiskSpace;
    if (GetParam().diskSpaceText != nullptr) {
        EXPECT_EQ(text, GetParam().diskSpaceText);
    }
    for (const char* placeholder : {"{needed}", "{available}"}) {
        const auto at = text.find(placeholder);
        EXPECT_NE(at, std::string::npos) << placeholder;
        EXPECT_EQ(text.find(placeholder, at + 1), std::string::npos) << placeholder;
    }
    const std::string message = NotEnoughDiskSpaceMessage(1234, 567);
    EXPECT_NE(message.find("1234"), std::string::npos) << message;
    EXPECT_NE(message.find("567"), std::string::npos) << message;
    EXPECT_EQ(message.find('{'), std::string::npos) << message;
    for (const char* placeholder : {"{try}", "{tries}", "{seconds}"}) {
        EXPECT_NE(UpdaterConfig.RetryingDownload.find(placeholder), std::string::npos) << placeholder;
    }
    EXPECT_EQ(MaxDownloadRate, 0u);
    // A stopped run's status of its own language, naming the Update button.
    EXPECT_FALSE(UpdaterConfig.UpdateStopped.empty());
    EXPECT_NE(UpdaterConfig.UpdateStopped.find(UpdaterConfig.Update), std::string::npos) << UpdaterConfig.UpdateStopped;
    // The release key is only a commented placeholder: a shipped file checks nothing.
    EXPECT_EQ(UpdaterConfig.ReleaseKey, "");
    const auto shipped = platform::ReadRegularFile((install_ / "updater.config.xml").string());
    ASSERT_TRUE(shipped);
    EXPECT_NE(shipped->find("Key=\"ReleaseKey\""), std::string::npos);
}

// The boxes' buttons and the notice's stand-in speak the file's language.
TEST_P(ShippedConfigTest, GivesTheBoxButtonsAndTheNoticeTextInItsLanguage) {
    std::filesystem::copy_file(std::filesystem::path(DIST_DIR) / GetParam().file,
                               install_ / "updater.config.xml");
    ASSERT_EXIT(LoadConfigInChild(), testing::ExitedWithCode(kLoaded), "");
    LoadConfig();
    const platform::BoxButtonLabels labels = platform::CurrentBoxButtonLabels();
    platform::SetBoxButtonLabels({});
    EXPECT_EQ(labels.yes, GetParam().buttons.yes);
    EXPECT_EQ(labels.no, GetParam().buttons.no);
    EXPECT_EQ(labels.ok, GetParam().buttons.ok);
    EXPECT_EQ(TextOrBuiltIn(UpdaterConfig.NoticeNotLoaded, kNoticeNotLoadedText), GetParam().noticeNotLoaded);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ShippedConfigTest,
    testing::Values(ShippedCase{"korean", "updater.config.xml", nullptr, {"예", "아니요", "확인"},
                                "공지사항을 불러올 수 없습니다."},
                    ShippedCase{"english", "updater.config.en.xml", kNotEnoughDiskSpaceText, {"Yes", "No", "OK"},
                                "The notice could not be loaded."}),
    testing_support::CaseName());

// Without the optional keys the buttons are English and the notice's stand-in says the built-in
// text; with them, the file's words, even on the box of a key the file lacks.
TEST_F(LoadConfigTest, ButtonCaptionsComeFromTheFileOrStayEnglish) {
    TestConfig().WriteTo(install_.Path());
    LoadConfig();
    EXPECT_EQ(platform::CurrentBoxButtonLabels().yes, "Yes");
    EXPECT_EQ(platform::CurrentBoxButtonLabels().ok, "OK");
    EXPECT_EQ(TextOrBuiltIn(UpdaterConfig.NoticeNotLoaded, kNoticeNotLoadedText), kNoticeNotLoadedText);

    TestConfig().Drop("Cancel").Append("String", "ButtonOk", "Gut").WriteTo(install_.Path());
    EXPECT_EXIT(
        {
            ButtonCaptionBoxHost host;
            platform::SetBoxHost(&host);
            LoadConfig();
        },
        testing::ExitedWithCode(kExitFatalBox), "OK button: Gut\n");
}

}  // namespace
