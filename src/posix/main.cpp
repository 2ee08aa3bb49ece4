// The program on Linux and other POSIX systems: reads the command line and the
// environment once, then hands over to the driver.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "weaving.h"
#include "display.h"
#include "host/breaks.h"
#include "host/failure.h"
#include "flag.h"
#include "reading/image_file.h"
#include "frame/point_colours.h"
#include "settings.h"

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
    weave_chosen_flag(request.chosen);
    return flag_main();
}
