// The download rate limit: how a rate is written, and a configured one that is not a rate.
#include "settings/download_rate.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "settings/exit_codes.h"
#include "settings/updater_config.h"
#include "tests/settings/installation_fixture.h"
#include "tests/support/test_config.h"

namespace {

TEST(ParseDownloadRateTest, ReadsRatesAsCurlsLimitRateDoes) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> rate;
    };
    const Case cases[] = {
        {"", 0},
        {"0", 0},
        {"0K", 0},
        {"1024", 1024},
        {"500K", 500 * 1024},
        {"500k", 500 * 1024},
        {"2M", 2 * 1024 * 1024},
        {"2m", 2 * 1024 * 1024},
        {"1G", 1024ULL * 1024 * 1024},
        {"1K", 1024},
        {"1023", std::nullopt},          // below the slowest limit
        {"1", std::nullopt},
        {"1024G", 1ULL << 40},
        {"1025G", std::nullopt},         // beyond the fastest
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+5K", std::nullopt},
        {"1.5M", std::nullopt},
        {" 500K", std::nullopt},
        {"500K ", std::nullopt},
        {"500KB", std::nullopt},
        {"K", std::nullopt},
        {"500T", std::nullopt},
        {"fast", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDownloadRate(c.text), c.rate);
    }
}

class RateConfigTest : public app_testing::InstallationTest {};

TEST_F(RateConfigTest, ConfiguredRateIsRead) {
    testing_support::TestConfig().Append("String", "DownloadRateLimit", "300K").WriteTo(install_.Path());
    LoadConfig();
    EXPECT_EQ(MaxDownloadRate, 300u * 1024);
    testing_support::TestConfig().WriteTo(install_.Path());
    LoadConfig();
    EXPECT_EQ(MaxDownloadRate, 0u);
}

TEST_F(RateConfigTest, RateThatIsNoRateEndsAtTheConfigurationBoxNamingKeyAndValue) {
    testing_support::TestConfig().Append("String", "DownloadRateLimit", "fast").WriteTo(install_.Path());
    const std::string cause = ModuleDir + "updater.config.xml: <String Key=\"DownloadRateLimit\" Value=\"fast\"/> is not " +
                              kDownloadRateRule;
    EXPECT_EXIT(
        {
            LoadConfig();
            std::exit(0);
        },
        testing::ExitedWithCode(kExitFatalBox),
        FatalPattern(kSiteDownloadRateLimit,
                     testing_support::TestConfig::DefaultValue("UpdaterConfigXMLError") + "\n" + cause));
}

}  // namespace
