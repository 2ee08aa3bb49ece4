// The program on Linux and other POSIX systems: reads the command line and the
// environment once, then hands over to the driver.
#include <stdio.h>
#include <stdlib.h>

#include "display.h"
#include "failure.h"
#include "flag.h"
#include "settings.h"

static const char* environment_value(const char* name)
{
    return getenv(name);
}

int main(int argc, char** argv)
{
    start_request request = read_start_request(argc, argv, environment_value);
    switch (request.action) {
    case start_action::show_help:
    case start_action::show_version:
        fputs(request.message.c_str(), stdout);
        return fflush(stdout) == 0 ? 0 : 1;
    case start_action::refuse:
        fprintf(stderr, "flag: %s\n", escaped(request.message).c_str());
        return request.status;
    case start_action::run:
        break;
    }
    use_settings(request.chosen);
    return flag_main();
}
