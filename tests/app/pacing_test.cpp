// The loop's schedule: deadlines one period apart, and a late iteration
// restarting the schedule instead of a burst of short iterations.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "app/pacing.h"

namespace {

const int64_t FREQ = 10000000;  // a 10 MHz counter

// Runs iterations whose work takes work[i] ticks; each waits for its target
// (the counter reads the target exactly when it was not late). Returns the
// start time of every iteration.
std::vector<int64_t> run(const std::vector<int64_t>& work)
{
    std::vector<int64_t> starts;
    double base = 0;
    int64_t now = 0;
    for (int64_t w : work) {
        starts.push_back(now);
        now += w;
        double target = pacing_target(base, FREQ);
        if (double(now) < target)
            now = int64_t(std::ceil(target));  // the first counter value at or past the target
        base = pacing_next_base(target, now, FREQ);
    }
    return starts;
}

TEST(Pacing, SixtyPointZeroNineEightEightIterationsPerSecond)
{
    std::vector<int64_t> starts = run(std::vector<int64_t>(60989, 1000));
    double seconds = double(starts.back()) / FREQ;
    EXPECT_NEAR(seconds, 60988 / 60.0988, 1e-6);
}

TEST(Pacing, LateIterationRestartsTheScheduleWithoutABurst)
{
    const int64_t period = 166393;  // ticks, rounded up
    std::vector<int64_t> work(10, 1000);
    work[3] = 800000;  // ends 63 ms after its deadline: more than three periods
    std::vector<int64_t> starts = run(work);
    for (size_t i = 5; i < starts.size(); i++)
        EXPECT_GE(starts[i] - starts[i - 1], period - 1) << "iteration " << i << " came early";
    EXPECT_EQ(starts[4], starts[3] + 800000) << "the late iteration is followed at once, then the period holds";
}

TEST(Pacing, SlightlyLateIterationKeepsTheSchedule)
{
    std::vector<int64_t> work(10, 1000);
    work[3] = 400000;  // ends 23 ms after its deadline: the schedule holds
    std::vector<int64_t> starts = run(work);
    double target = 0;
    for (int i = 0; i < 9; i++)
        target = pacing_target(target, FREQ);
    EXPECT_LE(starts[9], int64_t(target) + 1) << "the lost time is made up";
}

TEST(Pacing, RebaseBoundaryIsThreePeriods)
{
    double target = 1000000;
    double late = FREQ * PACING_LATE;
    EXPECT_EQ(pacing_next_base(target, int64_t(target + late), FREQ), target);
    EXPECT_EQ(pacing_next_base(target, int64_t(target + late) + 1, FREQ), double(int64_t(target + late) + 1));
}

}  // namespace
