// The overall percent of a run: by finished steps and the share of the current one, never back.
#include "update/run_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/recording_run_events.h"

namespace {

struct TotalCase {
    const char* name;
    int stepsDone;
    int stepsTotal;
    int shown;  // the percent reported before
    std::function<void(update::RunState&)> report;
    std::vector<std::string> calls;
    int shownAfter;
};

void PrintTo(const TotalCase& c, std::ostream* os) { *os << c.name; }

class TotalPercentTest : public testing::TestWithParam<TotalCase> {};

TEST_P(TotalPercentTest, ReportsOnlyForward) {
    const TotalCase& c = GetParam();
    testing_support::RecordingRunEvents events;
    update::RunState run(events);
    run.stepsDone = c.stepsDone;
    run.stepsTotal = c.stepsTotal;
    run.totalPercentShown = c.shown;
    c.report(run);
    EXPECT_EQ(events.Calls(), c.calls);
    EXPECT_EQ(run.totalPercentShown, c.shownAfter);
}

const auto Share = [](double share) { return [share](update::RunState& run) { update::ReportStepShare(run, share); }; };

INSTANTIATE_TEST_SUITE_P(
    Cases, TotalPercentTest,
    testing::Values(
        TotalCase{"share_of_the_second_of_four_steps", 1, 4, 25, Share(0.5), {"total 37"}, 37},
        TotalCase{"share_rounds_down", 0, 3, 0, Share(0.999), {"total 33"}, 33},
        TotalCase{"share_not_above_the_shown_percent", 1, 4, 40, Share(0.5), {}, 40},
        TotalCase{"same_percent_not_reported_again", 1, 4, 37, Share(0.5), {}, 37},
        TotalCase{"share_above_one_counts_as_the_whole_step", 1, 4, 25, Share(7.0), {"total 50"}, 50},
        TotalCase{"share_below_zero_counts_as_nothing", 1, 4, 0, Share(-1.0), {"total 25"}, 25},
        TotalCase{"no_steps_yet_reports_nothing", 0, 0, 0, Share(0.5), {}, 0},
        // Prepared files counted beyond the steps take the percent past 100.
        TotalCase{"past_the_last_step", 2, 1, 200, Share(0.5), {"total 250"}, 250},
        TotalCase{"finished_step", 1, 4, 30, update::CountStep, {"total 50"}, 50},
        // A step finished after its share was shown in full keeps the percent.
        TotalCase{"finished_step_never_goes_back", 0, 3, 40, update::CountStep, {"total 40"}, 40},
        TotalCase{"reset_goes_to_its_value", 3, 4, 90,
                  [](update::RunState& run) { update::ResetTotalPercent(run, 0); }, {"total 0"}, 0}),
    testing_support::CaseName());

}  // namespace
