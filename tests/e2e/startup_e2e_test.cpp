// End-to-end start-up of the headless updater: boxes, exit codes, files, and the single instance.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "settings/exit_codes.h"
#include "tests/e2e/updater_run.h"
#include "tests/support/case_name.h"
#include "tests/support/entry_count.h"
#include "tests/support/renamed_process.h"
#include "tests/support/test_config.h"

namespace {

using e2e::AnswerEvent;
using e2e::BoxEvent;
using e2e::Expected;
using e2e::ExitEvent;
using testing_support::TempDir;
using testing_support::TestConfig;

// End-to-end tests that start the updater binary as a child process in a temporary installation
// directory and check the exact sequence of boxes, answers and exit codes it reports, plus the
// files it leaves behind. The parameterized StartupE2eTest takes a StartCase: a setup function
// fills the directory, the process runs with the given arguments and standard input, and the
// events are compared after the {config} and {option} marks are turned into real paths. The
// helpers Fatal, MissingKey, MissingKeyBuiltIn and FatalKey build the expected box, answer and
// exit triple. Fixed tests cover the option file, the single-instance lock, the list download
// failure, argument warnings and foreign-process warnings. CommandLineE2eTest checks what the
// binary prints for help, version and bad command lines.
const std::string kManualNotice = "수동으로 갱신합니다";
const std::string kMissingText = "There is not a updater.config.xml. Reinstall Tesmarel!";
const std::string kWrongVersionText = "The version of updater.config.xml is not right. Reinstall Tesmarel!";
// The option file expected when none exists: it starts with CR CR LF and has both DirectlyRun and
// WindowMode set to "0".
const std::string kBothOff = "\r\r\n<Option DirectlyRun=\"0\" WindowMode=\"0\" ></Option>";

// A failure box; `cause`, when given, on a line below the text ({config} and {option}: the
// configuration's and the option file's paths;
// a cause ending in "..." is one that begins so, and the site is not compared).
std::vector<Expected> Fatal(int site, const std::string& text, const std::string& cause = "") {
    // With no cause the box shows only the text; otherwise the cause goes on its own line below
    // the text.
    const std::string shown = cause.empty() ? text : text + "\n" + cause;
    // The site number is added in parentheses unless the cause ends in "...". For example,
    // Fatal(76, kMissingText, "{config}: No such file or directory") gives kMissingText, a
    // newline, the cause and then " (76)", as the console case prints.
    const std::string boxText = cause.ends_with("...") ? shown : shown + " (" + std::to_string(site) + ")";
    // Every expected list ends with an ExitEvent, because the parameterized test reads the
    // expected exit code from the last event.
    return {BoxEvent(0x50030, boxText), AnswerEvent("ok"), ExitEvent(kExitFatalBox)};
}

// The box of a configuration whose `key`, of a `element` element, is missing or empty.
std::vector<Expected> MissingKey(int site, const std::string& element, const std::string& key) {
    // The box text is the configuration's own error string, so this helper fits only when that
    // string could be loaded.
    return Fatal(site, TestConfig::DefaultValue("UpdaterConfigXMLError"),
                 "{config}: no <" + element + " Key=\"" + key + "\" Value=\"...\"/> with a value");
}

// The same missing-key cause, but with the built-in wrong-version text, for configurations that
// never yielded their strings at all.
std::vector<Expected> MissingKeyBuiltIn(int site, const std::string& element, const std::string& key) {
    return Fatal(site, kWrongVersionText,
                 "{config}: no <" + element + " Key=\"" + key + "\" Value=\"...\"/> with a value");
}

// A failure box whose text is the default value of configuration key `key`, used when the text
// comes from a loaded configuration.
std::vector<Expected> FatalKey(int site, const std::string& key, const std::string& cause = "") {
    return Fatal(site, TestConfig::DefaultValue(key), cause);
}

// Start-up succeeds without a box; the run after it then fails at its first list, since these
// installations have no patch server (the run's box is the run's tests' business), and the
// process ends with the failure box's code.
const std::vector<Expected> kCleanEnd = {ExitEvent(kExitFatalBox)};
// The manual-mode argument adds this notice box before the same failing run; it needs one "ok"
// answer.
const std::vector<Expected> kManualEnd = {BoxEvent(0x50040, kManualNotice), AnswerEvent("ok"),
                                          ExitEvent(kExitFatalBox)};

// Writes the default test configuration into the installation directory.
void WriteConfig(const TempDir& dir) { TestConfig().WriteTo(dir.Path()); }

// One start-up scenario: setup prepares the installation directory, arguments go to the updater,
// input is written to its standard input, and events is the full expected sequence ending in an
// ExitEvent.
struct StartCase {
    const char* name;
    std::function<void(const TempDir&)> setup;
    std::vector<std::string> arguments;
    std::string input;
    std::vector<Expected> events;
};

// Google Test calls this to print a parameter, so failures name the case instead of dumping its
// fields.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartupE2eTest : public e2e::UpdaterTest, public testing::WithParamInterface<StartCase> {};

// The same body runs for every StartCase of the three suites below.
TEST_P(StartupE2eTest, ShowsExactlyTheseBoxesAndExitsWithTheExitEventsCode) {
    GetParam().setup(install_);
    // Starts at -1 so the comparison fails if RunToEnd never sets a code.
    int exitCode = -1;
    const auto events = RunToEnd(GetParam().arguments, GetParam().input, exitCode);
    // The parameter is copied so that the path substitution does not touch the shared case data.
    auto expected = GetParam().events;
    for (auto& event : expected) {
        for (const auto& [mark, name] : {std::pair<std::string, std::string>{"{config}", "updater.config.xml"},
                                         std::pair<std::string, std::string>{"{option}", "zaduvav.option.xml"}}) {
            // The search restarts from the beginning after each replacement, so every occurrence
            // of the mark is replaced, not just the first one.
            for (auto at = event.text.find(mark); at != std::string::npos; at = event.text.find(mark)) {
                event.text.replace(at, mark.size(), install_.Path().string() + "/" + name);
            }
        }
    }
    // The comparison uses the substituted copy. The exit code below reads the unmodified
    // parameter, whose number is not affected by the substitution.
    e2e::ExpectStartup(events, expected);
    EXPECT_EQ(exitCode, GetParam().events.back().number);
}

// Configuration file failures: each case maps a kind of broken updater.config.xml to the site
// number and text of the resulting box.
INSTANTIATE_TEST_SUITE_P(
    Configuration, StartupE2eTest,
    testing::Values(
        StartCase{"clean_start", WriteConfig, {}, "", kCleanEnd},
        StartCase{"missing_config", [](const TempDir&) {}, {}, "ok\n",
                  Fatal(76, kMissingText, "{config}: No such file or directory")},
        StartCase{"missing_config_at_end_of_input", [](const TempDir&) {}, {}, "",
                  Fatal(76, kMissingText, "{config}: No such file or directory")},
        StartCase{"empty_config", [](const TempDir& d) { d.Write("updater.config.xml", ""); }, {}, "",
                  MissingKeyBuiltIn(143, "URL", "Revisions")},
        StartCase{"config_not_xml",
                  [](const TempDir& d) { d.Write("updater.config.xml", "Revisions=http://x/\n"); }, {}, "",
                  MissingKeyBuiltIn(143, "URL", "Revisions")},
        StartCase{"config_binary",
                  [](const TempDir& d) {
                      // 65536 bytes from a fixed arithmetic pattern, so the content is the same on
                      // every run; only the start of the parser's message is compared.
                      std::string bytes;
                      for (int i = 0; i < 65536; ++i) bytes.push_back(static_cast<char>(i * 31 + 7));
                      d.Write("updater.config.xml", bytes);
                  },
                  {}, "", Fatal(91, kMissingText, "{config}: line 2, column 43: <...")},
        StartCase{"config_mismatched_end_tag",
                  [](const TempDir& d) { d.Write("updater.config.xml", "<Updater>\r\n</Updatr>\r\n"); }, {},
                  "",
                  Fatal(91, kMissingText, "{config}: line 3, column 1: '<Updater> ... </Updatr>' is not wel-formed.")},
        StartCase{"config_instruction_right_before_the_end_tag",
                  [](const TempDir& d) {
                      // A processing instruction put just before the closing root tag has to be
                      // reported as an unclosed element, not accepted.
                      std::string text = TestConfig().Text();
                      text.insert(text.find("</Updater>"), "<?xml-stylesheet href=\"a.xsl\"?>\r\n");
                      d.Write("updater.config.xml", text);
                  },
                  {}, "", Fatal(91, kMissingText, "{config}: line 45, column 3: Element must be closed.")},
        StartCase{"config_truncated",
                  [](const TempDir& d) {
                      // substr stops right before the key name, which cuts off that entry and
                      // everything after it.
                      const std::string text = TestConfig().Text();
                      d.Write("updater.config.xml", text.substr(0, text.find("FailedFlashPlayerInit")));
                  },
                  {}, "", MissingKey(171, "String", "FailedFlashPlayerInit")},
        StartCase{"config_fifty_megabytes",
                  [](const TempDir& d) { d.Write("updater.config.xml", std::string(50u << 20, 'A')); }, {},
                  "", MissingKeyBuiltIn(143, "URL", "Revisions")},
        StartCase{"config_deeply_nested",
                  [](const TempDir& d) {
                      // 500000 opening tags of 8 characters each. The parser gives up at the
                      // 1001st, which begins at column 1000 × 8 + 1 = 8001.
                      std::string deep;
                      for (int i = 0; i < 500000; ++i) deep += "<String>";
                      d.Write("updater.config.xml", deep);
                  },
                  {}, "",
                  Fatal(91, kMissingText,
                        "{config}: line 1, column 8001: Elements must not be nested deeper than 1000 levels.")},
        StartCase{"config_invalid_utf8_text_shown_with_replacements",
                  [](const TempDir& d) {
                      // The error text is set to six bytes that are not valid UTF-8, and Cancel is
                      // dropped so that a failure occurs. The expected box shows six U+FFFD
                      // replacement characters with the Cancel cause below.
                      TestConfig().Set("UpdaterConfigXMLError", "\xB1\xB8\xB9\xF6\xC0\xFC").Drop("Cancel").WriteTo(d.Path());
                  },
                  {}, "",
                  Fatal(159, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
                        "{config}: no <String Key=\"Cancel\" Value=\"...\"/> with a value")},
        StartCase{"config_missing_key",
                  [](const TempDir& d) { TestConfig().Drop("DuplicatedRunImpossible").WriteTo(d.Path()); }, {},
                  "", MissingKey(172, "String", "DuplicatedRunImpossible")},
        StartCase{"config_empty_cancel",
                  [](const TempDir& d) { TestConfig().Set("Cancel", "").WriteTo(d.Path()); }, {}, "",
                  MissingKey(159, "String", "Cancel")},
        StartCase{"config_lower_case_key",
                  [](const TempDir& d) {
                      // The lower-case key does not stand in for "Checking", so key names are
                      // matched with case.
                      TestConfig().Drop("Checking").Append("String", "checking", "x").WriteTo(d.Path());
                  },
                  {}, "", MissingKey(147, "String", "Checking")},
        StartCase{"revisions_address_without_its_slash",
                  [](const TempDir& d) { TestConfig().Set("Revisions", "http://127.0.0.1:9/patch").WriteTo(d.Path()); },
                  {}, "",
                  Fatal(143, TestConfig::DefaultValue("UpdaterConfigXMLError"),
                        "The Revisions address \"http://127.0.0.1:9/patch\" must end with \"/\": the lists are "
                        "asked for as its path followed by their names")},
        StartCase{"revisions_address_of_another_scheme",
                  [](const TempDir& d) { TestConfig().Set("Revisions", "ftp://127.0.0.1/patch/").WriteTo(d.Path()); },
                  {}, "",
                  Fatal(143, TestConfig::DefaultValue("UpdaterConfigXMLError"),
                        "The Revisions address \"ftp://127.0.0.1/patch/\" must begin with http:// or https://, "
                        "not ftp://")},
        StartCase{"config_is_a_directory",
                  [](const TempDir& d) { std::filesystem::create_directory(d / "updater.config.xml"); }, {}, "",
                  Fatal(76, kMissingText, "{config}: Is a directory")}),
    testing_support::CaseName());

// Option file failures. The site tells which check failed: 34 for a file that is not well formed,
// 37 for a missing DirectlyRun and 42 for a missing WindowMode.
INSTANTIATE_TEST_SUITE_P(
    Options, StartupE2eTest,
    testing::Values(
        StartCase{"option_file_empty",
                  [](const TempDir& d) {
                      // The configuration is written first so that the failure can only come from
                      // the option file.
                      WriteConfig(d);
                      d.Write("zaduvav.option.xml", "");
                  },
                  {}, "", FatalKey(37, "UpdaterOptionXMLError", "{option}: no DirectlyRun attribute")},
        StartCase{"option_file_not_well_formed",
                  [](const TempDir& d) {
                      WriteConfig(d);
                      d.Write("zaduvav.option.xml", "<Option DirectlyRun=\"0\" WindowMode=\"0\"></Opt>");
                  },
                  {}, "",
                  FatalKey(34, "UpdaterOptionXMLError",
                           "{option}: line 1, column 46: '<Option> ... </Opt>' is not wel-formed.")},
        StartCase{"option_file_without_window_mode",
                  [](const TempDir& d) {
                      WriteConfig(d);
                      d.Write("zaduvav.option.xml", "<Option DirectlyRun=\"1\"/>");
                  },
                  {}, "", FatalKey(42, "UpdaterOptionXMLError", "{option}: no WindowMode attribute")},
        StartCase{"option_file_binary",
                  [](const TempDir& d) {
                      WriteConfig(d);
                      // A 16-byte binary header, NULs included, passed with an explicit length. It
                      // is reported as a missing DirectlyRun, like an empty file, not as a parse
                      // error.
                      d.Write("zaduvav.option.xml", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
                  },
                  {}, "", FatalKey(37, "UpdaterOptionXMLError", "{option}: no DirectlyRun attribute")},
        StartCase{"option_file_fifty_megabytes",
                  [](const TempDir& d) {
                      WriteConfig(d);
                      // About 50 MiB (50u << 20 = 52,428,800) of spaces inside the tag still
                      // parse; only the missing WindowMode is reported.
                      d.Write("zaduvav.option.xml", "<Option DirectlyRun=\"1\" " + std::string(50u << 20, ' ') + "/>");
                  },
                  {}, "", FatalKey(42, "UpdaterOptionXMLError", "{option}: no WindowMode attribute")},
        StartCase{"option_file_of_another_shape_loads",
                  [](const TempDir& d) {
                      WriteConfig(d);
                      // A root element with another name and the attributes in the other order
                      // still loads, so only the two attributes are checked.
                      d.Write("zaduvav.option.xml", "<Settings WindowMode=\"1\" DirectlyRun=\"0\"/>");
                  },
                  {}, "", kCleanEnd}),
    testing_support::CaseName());

// Argument handling. "manualy" is matched without regard to case and may have a leading "/" or
// "-". Near spellings such as "/manual" are ignored.
INSTANTIATE_TEST_SUITE_P(
    Arguments, StartupE2eTest,
    testing::Values(
        StartCase{"manualy", WriteConfig, {"manualy"}, "ok\n", kManualEnd},
        StartCase{"manualy_capitals", WriteConfig, {"MANUALY"}, "ok\n", kManualEnd},
        StartCase{"manualy_after_slash", WriteConfig, {"/manualy"}, "", kManualEnd},
        StartCase{"manualy_after_hyphen", WriteConfig, {"-ManuAly"}, "", kManualEnd},
        StartCase{"commands_before_the_answer_wait", WriteConfig, {"manualy"}, "Btn\nstartwindow\nok\n",
                  kManualEnd},
        StartCase{"other_arguments_change_nothing", WriteConfig, {"/manual", "update", "-x"}, "", kCleanEnd},
        StartCase{"old_plugin_file_is_not_used_by_the_built_in_player",
                  [](const TempDir& d) {
                      // A leftover plugin file in the installation must not change start-up at
                      // all.
                      WriteConfig(d);
                      d.Write("flash.ocx", "not a library");
                  },
                  {}, "", kCleanEnd}),
    testing_support::CaseName());

class UpdaterE2eTest : public e2e::UpdaterTest {};

// With no option file the updater writes one. It must end with exactly the kBothOff bytes and
// leave no other new file.
TEST_F(UpdaterE2eTest, MissingOptionFileIsCreatedWithItsExactBytes) {
    WriteConfig(install_);
    int exitCode = -1;
    e2e::ExpectStartup(RunToEnd({}, "", exitCode), kCleanEnd);
    EXPECT_EQ(exitCode, kExitFatalBox);
    const std::string bytes = testing_support::ReadFileBytes(install_ / "zaduvav.option.xml");
    EXPECT_EQ(bytes, kBothOff);
    // Checks the CR CR LF start byte by byte, so line-ending conversion on write would be caught
    // even where the full comparison message is hard to read.
    EXPECT_EQ(bytes.substr(0, 3), "\x0D\x0D\x0A");
    // The configuration, the option file and the run log; no temporary left behind.
    EXPECT_EQ(testing_support::EntryCount(install_.Path()), 3);
    EXPECT_TRUE(std::filesystem::is_regular_file(install_ / "updater.log"));
}

// An option file that is already present is read but never rewritten, even though its values
// differ from the defaults.
TEST_F(UpdaterE2eTest, ExistingOptionFileIsLeftAsItIs) {
    WriteConfig(install_);
    install_.Write("zaduvav.option.xml", "<Option DirectlyRun=\"1\" WindowMode=\"1\"/>");
    int exitCode = -1;
    e2e::ExpectStartup(RunToEnd({}, "", exitCode), kCleanEnd);
    EXPECT_EQ(testing_support::ReadFileBytes(install_ / "zaduvav.option.xml"),
              "<Option DirectlyRun=\"1\" WindowMode=\"1\"/>");
}

// The first instance stops at its manual notice while it holds the single-instance lock. A second
// plain start must then fail at site 214 with the DuplicatedRunImpossible text.
TEST_F(UpdaterE2eTest, SecondInstanceEndsAt214WhileTheFirstKeepsRunning) {
    WriteConfig(install_);
    auto first = Launch({"manualy"});
    // Reads only the first event, the notice, so the first process is left waiting for its answer.
    const auto notice = NextEvent(*first);
    ASSERT_EQ(notice.Text("ev"), "box");
    EXPECT_EQ(notice.Text("text"), kManualNotice);

    int secondExit = -1;
    const auto second = RunToEnd({}, "", secondExit);
    e2e::ExpectStartup(second, FatalKey(214, "DuplicatedRunImpossible"));
    EXPECT_EQ(secondExit, kExitFatalBox);

    // The first one still waits at its notice; answered now, it ends normally.
    EXPECT_EQ(::kill(first->Pid(), 0), 0);
    first->WriteLine("ok");
    // Closing standard input lets the first process reach its end, so that ReadRemainingLines can
    // return.
    first->CloseInput();
    std::vector<testing_support::JsonEvent> rest;
    for (const auto& line : first->ReadRemainingLines()) {
        // A line that does not parse becomes an empty event rather than being dropped, so it still
        // counts and makes the comparison fail.
        rest.push_back(testing_support::ParseJsonEvent(line).value_or(testing_support::JsonEvent{}));
    }
    e2e::ExpectStartup(rest, {AnswerEvent("ok"), ExitEvent(kExitFatalBox)});
    EXPECT_EQ(first->Wait(), kExitFatalBox);
}

// A process killed with SIGKILL gets no chance to clean up, and the next start must still get the
// lock and run normally.
TEST_F(UpdaterE2eTest, KilledUpdaterDoesNotBlockTheNextStart) {
    WriteConfig(install_);
    auto first = Launch({"manualy"});
    ASSERT_EQ(NextEvent(*first).Text("ev"), "box");
    ASSERT_EQ(::kill(first->Pid(), SIGKILL), 0);
    // The harness reports -1 for a process ended by a signal.
    EXPECT_EQ(first->Wait(), -1);

    int exitCode = -1;
    e2e::ExpectStartup(RunToEnd({}, "", exitCode), kCleanEnd);
    EXPECT_EQ(exitCode, kExitFatalBox);
}

TEST_F(UpdaterE2eTest, DirectoryWhoseNameEndsInByte5CIsUsedAsItIs) {
    // A double-byte character whose second byte is a backslash: only "/" separates on Linux.
    const auto installation = install_ / "\xB0\x5C";
    // The start must accept this directory name and create the option file inside it.
    std::filesystem::create_directory(installation);
    TestConfig().WriteTo(installation);
    int exitCode = -1;
    e2e::ExpectStartup(RunToEnd({"--dir", installation.string()}, "", exitCode), kCleanEnd);
    EXPECT_EQ(exitCode, kExitFatalBox);
    EXPECT_TRUE(std::filesystem::exists(installation / "zaduvav.option.xml"));
}

// XDG_RUNTIME_DIR points at a directory that does not exist, so the lock cannot be created and
// start-up ends at site 217.
TEST_F(UpdaterE2eTest, UnusableLockDirectoryEndsAt217) {
    WriteConfig(install_);
    int exitCode = -1;
    const auto events = RunToEnd({}, "", exitCode, {"XDG_RUNTIME_DIR=" + (runtime_ / "missing").string()});
    e2e::ExpectStartup(events, FatalKey(217, "DuplicatedRunImpossible"));
    EXPECT_EQ(exitCode, kExitFatalBox);
}

TEST_F(UpdaterE2eTest, MissingInstallationDirectoryEndsAt76NamingIt) {
    int exitCode = -1;
    // The process is built by hand with its own --dir, with no installation directory created
    // first.
    std::vector<std::string> argv = {UPDATER_BINARY, "--ui", "headless", "--dir", (install_ / "nowhere").string()};
    testing_support::ChildProcess child(argv, {"XDG_RUNTIME_DIR=" + runtime_.Path().string()});
    child.CloseInput();
    std::vector<testing_support::JsonEvent> events;
    for (const auto& line : child.ReadRemainingLines()) {
        events.push_back(testing_support::ParseJsonEvent(line).value_or(testing_support::JsonEvent{}));
    }
    exitCode = child.Wait();
    // The path in the message ends with "/" after the directory name given on the command line.
    e2e::ExpectStartup(events, Fatal(76, kMissingText + "\nThe directory " + (install_ / "nowhere").string() +
                                             "/ given with --dir does not exist."));
    EXPECT_EQ(exitCode, kExitFatalBox);
}

// The test configuration's server is a closed port: the list's failure box names the address and
// the network's reason below its text.
TEST_F(UpdaterE2eTest, ListThatCannotBeFetchedNamesTheAddressAndTheReason) {
    // The default test configuration points Revisions at port 9 on the loopback address.
    WriteConfig(install_);
    int exitCode = -1;
    const auto events = RunToEnd({}, "", exitCode);
    EXPECT_EQ(exitCode, kExitFatalBox);
    std::vector<std::string> boxes;
    for (const auto& event : events) {
        if (event.Text("ev") == "box") boxes.push_back(event.Text("text"));
    }
    ASSERT_FALSE(boxes.empty());
    // The expected start of the last box: the FailedDownLoadList text, a blank line, the list's
    // name, then the address that could not be fetched.
    const std::string start = TestConfig::DefaultValue("FailedDownLoadList") +
                              "\n\nrevisions_v2.txt\nCould not download http://127.0.0.1:9/patch/revisions_v2.txt: ";
    EXPECT_TRUE(boxes.back().starts_with(start)) << boxes.back();
    EXPECT_TRUE(boxes.back().ends_with(" (626)")) << boxes.back();
    // " (626)" is six characters long, so anything longer than start plus six means a network
    // reason stands between them.
    EXPECT_GT(boxes.back().size(), start.size() + 6) << "no reason: " << boxes.back();
}

// Arguments the updater does not know produce one warning each on stderr and are otherwise
// skipped.
TEST_F(UpdaterE2eTest, UnknownArgumentsAreWarnedAboutOnStderrAndIgnored) {
    WriteConfig(install_);
    // stderr alone comes through the pipe; the events go nowhere.
    testing_support::ChildProcess child(
        {"/bin/sh", "-c", "exec \"$0\" --ui headless --dir \"$1\" --dri /opt/game manual 2>&1 >/dev/null",
         UPDATER_BINARY, install_.Path().string()},
        {"XDG_RUNTIME_DIR=" + runtime_.Path().string(), "UPDATER_NO_PAUSES=1"});
    child.CloseInput();
    const auto lines = child.ReadRemainingLines();
    // "--dri" is not "--dir", so "/opt/game" is not taken as its value and gets a warning of its
    // own; "manual" is not "manualy".
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "updater: ignoring the unknown argument '--dri' (see --help)",
                         "updater: ignoring the unknown argument '/opt/game' (see --help)",
                         "updater: ignoring the unknown argument 'manual' (see --help)"}));
    // Ignored: no manual-mode notice, the start-up goes on as without them.
    EXPECT_EQ(child.Wait(), kExitFatalBox);
    // The option file exists, so start-up went on past the ignored arguments.
    EXPECT_TRUE(std::filesystem::exists(install_ / "zaduvav.option.xml"));
}

// Foreign processes are matched by name regardless of case, and each one that matches gets its own
// warning box.
TEST_F(UpdaterE2eTest, EveryRunningForeignProcessGetsItsOwnWarning) {
    // A name no other test uses, so updaters of tests running beside this one see no match.
    const std::string blocked = "blocked-" + std::to_string(::getpid()) + ".exe";
    std::string mixedCase = blocked;
    mixedCase[0] = 'B';
    std::string upperCase = blocked;
    // The cast to unsigned char keeps std::toupper defined for every byte value.
    for (char& c : upperCase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    TestConfig().Set("Block_msnshell", blocked).WriteTo(install_.Path());
    testing_support::RenamedProcess first(install_ / "a" / mixedCase);
    testing_support::RenamedProcess second(install_ / "b" / upperCase);
    // The name "x" + blocked only contains the blocked name, and it must not match.
    testing_support::RenamedProcess other(install_ / "c" / ("x" + blocked));

    int exitCode = -1;
    const std::string warning = TestConfig::DefaultValue("Notice_msnshell");
    // Three "ok" lines: one for each of the two warnings, then one for the manual notice.
    e2e::ExpectStartup(RunToEnd({"manualy"}, "ok\nok\nok\n", exitCode),
                      {BoxEvent(0x50030, warning), AnswerEvent("ok"), BoxEvent(0x50030, warning),
                       AnswerEvent("ok"), BoxEvent(0x50040, kManualNotice), AnswerEvent("ok"),
                       ExitEvent(kExitFatalBox)});
    EXPECT_EQ(exitCode, kExitFatalBox);
}

// One command-line case: the arguments, the expected exit code, and the expected start of stdout,
// where an empty start means no output at all.
struct CliCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string stdoutStart;
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class CommandLineE2eTest : public e2e::UpdaterTest, public testing::WithParamInterface<CliCase> {};

// Runs the binary with no --ui or --dir of its own, only the case's arguments and a private
// runtime directory.
TEST_P(CommandLineE2eTest, PrintsAndExits) {
    std::vector<std::string> argv = {UPDATER_BINARY};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    testing_support::ChildProcess child(argv, {"XDG_RUNTIME_DIR=" + runtime_.Path().string()});
    child.CloseInput();
    std::string output;
    // The lines are joined again with "\n", so the last line also ends in a newline and can be
    // compared with multi-line expectations.
    for (const auto& line : child.ReadRemainingLines()) output += line + "\n";
    EXPECT_EQ(child.Wait(), GetParam().exitCode);
    // Only the first stdoutStart.size() characters are compared, so help and version text can grow
    // without breaking the test.
    EXPECT_EQ(output.substr(0, GetParam().stdoutStart.size()), GetParam().stdoutStart) << output;
    if (GetParam().stdoutStart.empty()) {
        EXPECT_EQ(output, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineE2eTest,
    testing::Values(CliCase{"help", {"--help"}, kExitSuccess, "Usage: updater"},
                    CliCase{"version", {"--version"}, kExitSuccess, "updater "},
                    CliCase{"gtk_is_not_built", {"--ui", "gtk"}, kExitBadCommandLine, ""},
                    CliCase{"unknown_front_end", {"--ui", "x11"}, kExitBadCommandLine, ""},
                    CliCase{"dir_without_value", {"--dir"}, kExitBadCommandLine, ""},
                    CliCase{"default_on_a_pipe_is_headless", {"--dir", "/nonexistent/updater-e2e"}, kExitFatalBox,
                            "{\"ev\":\"box\",\"flags\":327728,\"caption\":\"updater\",\"text\":\"There is not"},
                    CliCase{"console_front_end",
                            {"--ui", "console", "--dir", "/nonexistent/updater-e2e"}, kExitFatalBox,
                            "[updater] There is not a updater.config.xml. Reinstall Tesmarel!\nThe directory "
                            "/nonexistent/updater-e2e/ given with --dir does not exist. (76)\n"}),
    testing_support::CaseName());

}  // namespace
