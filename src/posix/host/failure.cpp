#include "host/failure.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
    fprintf(stderr, "flag: %s\n", escaped(message).c_str());
    exit(1);
}

// Nothing typed or inherited may move the cursor or change the terminal's
// state: control characters, and the backslash that would make their escapes
// ambiguous, are written as escapes.
std::string escaped(const std::string& text)
{
    static const char named[] = "\a\b\t\n\v\f\r";
    static const char letters[] = "abtnvfr";
    std::string shown;
    for (unsigned char c : text) {
        const char* name = c ? strchr(named, c) : nullptr;
        if (c == '\\') {
            shown += "\\\\";
        } else if (name) {
            shown += '\\';
            shown += letters[name - named];
        } else if (c < 0x20 || c == 0x7f) {
            char octal[5];
            snprintf(octal, sizeof octal, "\\%03o", c);
            shown += octal;
        } else {
            shown += (char)c;
        }
    }
    return shown;
}
