// The main loop's schedule on a clock the test drives: the loop itself (one
// iterate per pass, then 1 ms sleeps until the deadline) with iterations
// whose work takes a given time and sleeps that may last longer than asked.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "app/clock.h"
#include "app/pacing.h"
#include "tests/test_rng.h"

namespace {

const int64_t FREQ = 10000000;  // a 10 MHz counter, as the system's
const int64_t MS = FREQ / 1000;
const double PERIOD = FREQ * PACING_PERIOD;  // 166392.67 ticks

// The loop's world: the counter, the work of each iteration and what the
// loop did, in order ('p' pump, 'i' iterate, 's' a sleep).
struct world {
    int64_t now = 0;
    std::vector<int64_t> work;     // ticks each iteration's work takes
    int64_t oversleep = 0;         // ticks every sleep lasts beyond what it asked
    uint32_t jitter = 0;           // and up to this many more, at random
    cyc_test_rng rng{7};
    size_t pumps = 0;
    std::vector<int64_t> starts;   // counter at each iterate
    std::vector<int> asked;        // each sleep's milliseconds
    std::vector<int> sleeps;       // sleeps during each iteration's wait
    std::string calls;
};
world w;

int64_t read_counter() { return w.now; }

bool pump()
{
    w.calls += 'p';
    return w.pumps++ < w.work.size();
}

void iterate()
{
    w.calls += 'i';
    w.starts.push_back(w.now);
    w.sleeps.push_back(0);
    w.now += w.work[w.starts.size() - 1];
}

void sleep_ms(int ms)
{
    w.calls += 's';
    w.asked.push_back(ms);
    w.sleeps.back()++;
    w.now += ms * MS + w.oversleep + (w.jitter ? int64_t(w.rng.below(w.jitter)) : 0);
}

class Pacing : public ::testing::Test {
protected:
    app_clock saved = clock_source;
    void SetUp() override
    {
        w = world{};
        w.now = 123456789;  // the counter's origin is arbitrary
        clock_source = app_clock{read_counter, FREQ};
    }
    void TearDown() override { clock_source = saved; }

    // Runs the loop over iterations of the given work from a base read now;
    // returns each iteration's start relative to the first.
    std::vector<int64_t> run(const std::vector<int64_t>& work)
    {
        w.work = work;
        pacing_run(double(w.now), pump, iterate, sleep_ms);
        std::vector<int64_t> starts;
        for (int64_t s : w.starts)
            starts.push_back(s - w.starts[0]);
        return starts;
    }
};

// The deadline of iteration k of an unbroken schedule, in ticks from its start.
double due(size_t k) { return double(k) * PERIOD; }

TEST_F(Pacing, WaitsOnTheCounterIn1msSleepsUntilTheDeadline)
{
    // Sleeps that last 0.3 ms longer than asked; work of 2, 10, 15 and 0 ms,
    // work past the deadline (20 ms), then 5 ms.
    w.oversleep = 3 * MS / 10;
    const int64_t sleep = MS + w.oversleep;
    run({2 * MS, 10 * MS, 15 * MS, 0, 20 * MS, 5 * MS});
    for (int ms : w.asked)
        EXPECT_EQ(ms, 1) << "the wait sleeps 1 ms at a time";
    // Each wait ends at the first reading at or past its deadline, one
    // period after the last: never before it, and never a sleep more.
    for (size_t k = 0; k < w.starts.size(); k++) {
        const int64_t end = k + 1 < w.starts.size() ? w.starts[k + 1] : w.now;
        const double deadline = double(w.starts[0]) + due(k + 1);
        EXPECT_EQ(end, w.starts[k] + w.work[k] + w.sleeps[k] * sleep) << "iteration " << k;
        EXPECT_GE(double(end), deadline) << "iteration " << k << " ended early";
        if (w.sleeps[k] > 0) {
            EXPECT_LT(double(end - sleep), deadline) << "iteration " << k << " slept once more than needed";
        }
    }
    EXPECT_EQ(w.sleeps[0], 12);  // 14.64 ms in sleeps of 1.3 ms
    EXPECT_EQ(w.sleeps[4], 0) << "work past the deadline: no sleep";
}

TEST_F(Pacing, OneIteratePerPassAndNoneAfterTheQuitMessage)
{
    std::vector<int64_t> work = {1 * MS, 40 * MS, 60 * MS, 90 * MS, 1 * MS, 17 * MS, 0};
    run(work);
    // Every pass: the messages, one iterate, then its wait's sleeps.
    std::string expected;
    for (size_t k = 0; k < work.size(); k++)
        expected += "pi" + std::string(size_t(w.sleeps[k]), 's');
    EXPECT_EQ(w.calls, expected + "p");
    EXPECT_EQ(w.starts.size(), work.size());
}

TEST_F(Pacing, SixtyPointZeroNineEightEightIterationsPerSecondWhateverTheSleepsLast)
{
    // 100 s of iterations with sleeps between 1 and 1.5 ms: the deadlines
    // stay one period apart from the first, so the sleeps' excess never
    // adds up.
    w.jitter = uint32_t(MS / 2);
    std::vector<int64_t> starts = run(std::vector<int64_t>(6011, 1000));
    for (size_t k = 0; k < starts.size(); k++) {
        ASSERT_GE(double(starts[k]), due(k)) << "iteration " << k;
        ASSERT_LT(double(starts[k]), due(k) + 1.5 * MS) << "iteration " << k;
    }
    EXPECT_NEAR(double(starts.back()) / FREQ, 6010 / 60.0988, 0.0015);
}

TEST_F(Pacing, NeverFasterThanTheDisplayRateWhateverTheWork)
{
    // Work of any length, stalls of up to ten periods among it, sleeps of 1
    // to 2 ms: iteration k never begins before k periods from the first, so
    // the loop never steps more frames than the display rate allows.
    cyc_test_rng rng{11};
    std::vector<int64_t> work;
    for (int i = 0; i < 3000; i++)
        work.push_back(rng.below(8) == 0 ? int64_t(rng.below(uint32_t(10 * PERIOD)))
                                         : int64_t(rng.below(uint32_t(PERIOD))));
    w.jitter = uint32_t(MS);
    std::vector<int64_t> starts = run(work);
    for (size_t k = 0; k < starts.size(); k++)
        ASSERT_GE(double(starts[k]), due(k)) << "iteration " << k << " began before its place in the schedule";
    // An iteration that began more than four periods after the one before
    // ended its predecessor's wait more than three periods late: it restarts
    // the schedule, and the next one waits a whole period.
    size_t stalls = 0;
    for (size_t k = 1; k + 1 < starts.size(); k++) {
        if (double(starts[k] - starts[k - 1]) <= 4 * PERIOD)
            continue;
        stalls++;
        ASSERT_GE(double(starts[k + 1] - starts[k]), PERIOD) << "a burst after the stall before iteration " << k;
    }
    EXPECT_GT(stalls, 100u);
}

TEST_F(Pacing, LateIterationRestartsTheScheduleWithoutABurst)
{
    std::vector<int64_t> work(10, 1000);
    work[3] = 800000;  // ends about 63 ms after its deadline: more than three periods
    std::vector<int64_t> starts = run(work);
    EXPECT_EQ(starts[4], starts[3] + 800000) << "the late iteration is followed at once";
    for (size_t k = 5; k < starts.size(); k++) {
        EXPECT_GE(double(starts[k]), double(starts[4]) + due(k - 4)) << "iteration " << k << " came early";
        EXPECT_LT(double(starts[k]), double(starts[4]) + due(k - 4) + MS) << "iteration " << k;
    }
}

TEST_F(Pacing, SlightlyLateIterationKeepsTheSchedule)
{
    std::vector<int64_t> work(12, 1000);
    work[3] = 590000;  // ends about 43 ms (2.6 periods) after its deadline: the schedule holds
    std::vector<int64_t> starts = run(work);
    EXPECT_EQ(starts[5], starts[4] + 1000) << "the lost time is made up by iterations without a wait";
    EXPECT_EQ(starts[6], starts[5] + 1000) << "the lost time is made up by iterations without a wait";
    for (size_t k = 7; k < starts.size(); k++) {
        EXPECT_GE(double(starts[k]), due(k)) << "iteration " << k;
        EXPECT_LT(double(starts[k]), due(k) + MS) << "iteration " << k << ": the schedule moved";
    }
}

TEST_F(Pacing, RebaseBoundaryIsThreePeriods)
{
    double target = 1000000;
    double late = FREQ * PACING_LATE;
    EXPECT_EQ(pacing_next_base(target, int64_t(target + late), FREQ), target);
    EXPECT_EQ(pacing_next_base(target, int64_t(target + late) + 1, FREQ), double(int64_t(target + late) + 1));
}

}  // namespace
