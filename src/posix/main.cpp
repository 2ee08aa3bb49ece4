// The program on Linux and other POSIX systems: reads the command line and the
// environment once, then hands over to the driver.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "weaving.h"
#include "display.h"
#include "host/breaks.h"
#include "host/failure.h"
#include "flag.h"
#include "reading/image_file.h"
#include "frame/point_colours.h"
#include "settings.h"
#include "window/failure_shown.h"

static const char* environment_value(const char* name)
{
    return getenv(name);
}

// The flag of the user's choice, woven before the display is touched.
static void weave_chosen_flag(const settings& chosen)
{
    static cloth woven;
    std::string why;
    const std::string& picture = chosen.image.empty() ? chosen.flag : chosen.image;
    if (!picture.empty()) {
        // The flags' set draws every flag at 4:3, which is no flag's own shape.
        woven.fit = chosen.image.empty() ? picture_fit::stretch : chosen.fit;
        if (!cloth_from_file(picture.c_str(), woven, why))
            fail("cannot use the picture \"" + picture + "\": " + why);
        weave(woven);
        show_point_colours(woven);
    } else if (chosen.stripes) {
        weave(*chosen.stripes);
    }
    // A clear background shows as black where it cannot be clear.
    if (chosen.background != background_choice::as_woven)
        cloth_background = chosen.background == background_choice::colour ? chosen.background_colour
                                                                          : rest_colour{0, 0, 0};
}

static unsigned long screensaver_window;

// A screensaver's window is where its user looks; started from a menu or a
// file manager, with no terminal on stderr, a run meant for the screen shows
// its line in a message box. A recording goes on with stderr alone.
static void show_failures_where_the_user_looks(const settings& chosen)
{
    if (chosen.window_id || chosen.root) {
        screensaver_window = chosen.window_id;
        show_failures_in([](const std::string& line) { show_in_screensaver_window(screensaver_window, line); });
    } else if (chosen.display != display_choice::capture && !isatty(STDERR_FILENO)) {
        show_failures_in(show_in_message_box);
    }
}

int main(int argc, char** argv)
{
    start_request request = read_start_request(argc, argv, environment_value);
    switch (request.action) {
    case start_action::show_help:
    case start_action::show_version:
    case start_action::list_flags:
        if (fputs(request.message.c_str(), stdout) == EOF || fflush(stdout) != 0)
            fail(std::string("cannot write to standard output: ") + strerror(errno));
        return 0;
    case start_action::refuse:
        fprintf(stderr, "flag: %s\n", escaped(request.message).c_str());
        if (request.chosen.window_id || request.chosen.root) {
            fflush(stderr);
            show_in_screensaver_window(request.chosen.window_id, "flag: " + escaped(request.message));
        }
        return request.status;
    case start_action::run:
        break;
    }
    use_settings(request.chosen);
    // A screensaver's host ends it with SIGTERM at any moment, before its
    // display opens too, and takes status 0 for that end.
    if (request.chosen.window_id || request.chosen.root) {
        end_at_once_on(SIGTERM);
        end_normally_on(SIGTERM);
    }
    show_failures_where_the_user_looks(request.chosen);
    weave_chosen_flag(request.chosen);
    return flag_main();
}
