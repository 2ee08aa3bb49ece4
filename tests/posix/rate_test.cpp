// --rate and FLAG_RATE: the frames that reach the screen in a second, counted
// from outside the program: the X server's reports of changed pixels, and the
// frames written to the terminal.
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include "support/process.h"
#include "support/pty_session.h"
#include "support/x_server.h"

namespace {

// Measures how many frames a second the program shows in a window and in a terminal, and compares
// that with the rate its options and environment ask for. Each case's settings are joined to the
// launch arguments, the test waits for the first window or frame and half a second more, and then
// one of the two counters runs for this many seconds.
const double seconds_counted = 3;

double now_seconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Each present is one request that changes the screen; the server reports it
// as rectangles, the last of them marked as the last.
double screen_updates_a_second(const x_server& x)
{
    // sizeof counts the closing null, so the 1 taken off leaves the 8 characters of the prefix:
    // DISPLAY=:5 gives :5.
    std::string name = x.display_variable().substr(sizeof "DISPLAY=" - 1);
    Display* connection = XOpenDisplay(name.c_str());
    int event_base, error_base;
    // gtest's fatal assertions cannot be used in a function that returns a value, so a failed
    // connection is recorded here and ends the count with the zero below.
    EXPECT_TRUE(connection && XDamageQueryExtension(connection, &event_base, &error_base));
    if (!connection)
        return 0;
    Damage damage = XDamageCreate(connection, DefaultRootWindow(connection), XDamageReportRawRectangles);
    // Makes sure the server has handled the damage request before the clock starts.
    XSync(connection, False);
    long updates = 0;
    const double start = now_seconds();
    while (now_seconds() - start < seconds_counted) {
        // XNextEvent blocks on an empty queue, so it is called only while events are pending;
        // otherwise a still screen could hold the loop past its time.
        while (XPending(connection)) {
            XEvent event;
            XNextEvent(connection, &event);
            if (event.type == event_base + XDamageNotify && !((XDamageNotifyEvent*)&event)->more)
                updates++;
        }
        usleep(1000);
    }
    XDamageDestroy(connection, damage);
    XCloseDisplay(connection);
    return updates / seconds_counted;
}

// Each frame is one synchronised update of the terminal.
double terminal_frames_a_second(pty_session& session)
{
    const std::string frame_start = "\x1b[?2026h";
    // Counts from the start of the output on every call, so it takes the difference of two calls
    // to give the frames of an interval.
    auto frames_so_far = [&] {
        std::string written = session.output();
        long count = 0;
        for (size_t at = written.find(frame_start); at != std::string::npos; at = written.find(frame_start, at + 1))
            count++;
        return count;
    };
    const long before = frames_so_far();
    const double start = now_seconds();
    usleep((useconds_t)(seconds_counted * 1e6));
    // usleep may oversleep, so the divisor is the time measured, not the time asked for.
    return (frames_so_far() - before) / (now_seconds() - start);
}

// A loaded machine may hold the program back for a while: counts are taken
// until one is within 5% of `expected`, for as long as a patient wait, and the
// last is returned. A rate that is wrong stays wrong in every count.
double counted_when_let(const std::function<double()>& count, double expected)
{
    double counted = 0;
    wait_until([&] { return std::fabs((counted = count()) - expected) <= expected * 0.05; }, patient_milliseconds, 0);
    return counted;
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

struct rate_case {
    const char* name;
    std::vector<std::string> options, environment;
    double expected;
};

void PrintTo(const rate_case& c, std::ostream* out)
{
    *out << c.name;
}

class RateTest : public ::testing::TestWithParam<rate_case> {};

// The option and the variable differ in the third case, 20 against 35, so the result shows which
// one wins.
INSTANTIATE_TEST_SUITE_P(Rates, RateTest,
                         ::testing::Values(rate_case{"option", {"--rate=35"}, {}, 35},
                                           rate_case{"variable", {}, {"FLAG_RATE=35"}, 35},
                                           rate_case{"option_over_variable", {"--rate=20"}, {"FLAG_RATE=35"}, 20},
                                           rate_case{"by_default", {}, {}, 70}),
                         [](const ::testing::TestParamInfo<rate_case>& info) { return info.param.name; });

TEST_P(RateTest, TheWindowShowsThatManyFramesASecond)
{
    x_server x(640, 480);
    background_process flag(joined({FLAG_BINARY}, GetParam().options),
                            joined({x.display_variable(), "FLAG_DISPLAY=window", "FLAG_RATE"}, GetParam().environment),
                            ASSETS_DIR);
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    usleep(500000);
    const double counted = counted_when_let([&] { return screen_updates_a_second(x); }, GetParam().expected);
    RecordProperty("frames_a_second", std::to_string(counted));
    EXPECT_NEAR(counted, GetParam().expected, GetParam().expected * 0.05);
    x.press_key("a");
    ASSERT_TRUE(flag.wait_for_exit(patient_milliseconds));
    EXPECT_TRUE(flag.result().exited_with(0));
}

TEST_P(RateTest, TheTerminalWritesThatManyFramesASecond)
{
    pty_session session(joined({FLAG_BINARY}, GetParam().options),
                        joined({"FLAG_DISPLAY=terminal", "FLAG_RATE"}, GetParam().environment), ASSETS_DIR, 80, 24);
    ASSERT_TRUE(session.wait_for_output("\x1b[?2026l", 0, patient_milliseconds));
    usleep(500000);
    const double counted =
        counted_when_let([&] { return terminal_frames_a_second(session); }, GetParam().expected);
    RecordProperty("frames_a_second", std::to_string(counted));
    EXPECT_NEAR(counted, GetParam().expected, GetParam().expected * 0.05);
    session.type("q");
    ASSERT_TRUE(session.wait_for_exit(patient_milliseconds));
}

}  // namespace
