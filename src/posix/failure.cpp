#include "failure.h"

#include <stdio.h>
#include <stdlib.h>

static void (*give_back)();

void on_failure(void (*give_back_screen)())
{
    give_back = give_back_screen;
}

void fail(const std::string& message)
{
    if (give_back) {
        void (*giving_back)() = give_back;
        give_back = nullptr;  // a failure while giving it back ends here
        giving_back();
    }
    fprintf(stderr, "flag: %s\n", message.c_str());
    exit(1);
}
