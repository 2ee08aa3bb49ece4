#include "host/failure.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void (*give_back)();
static void (*show_also)(const std::string& line);

void on_failure(void (*give_back_screen)())
{
    give_back = give_back_screen;
}

void show_failures_in(void (*show_line)(const std::string& line))
{
    show_also = show_line;
}

void fail(const std::string& message)
{
    if (give_back) {
        void (*giving_back)() = give_back;
        give_back = nullptr;  // a failure while giving it back ends here
        giving_back();
    }
    const std::string line = "flag: " + escaped(message);
    fprintf(stderr, "%s\n", line.c_str());
    if (show_also) {
        void (*showing)(const std::string&) = show_also;
        show_also = nullptr;  // as is a failure while it is shown
        fflush(stderr);
        showing(line);
    }
    exit(1);
}

// The length of the valid UTF-8 sequence at `text`, or 0.
static size_t utf8_length(const unsigned char* text, size_t left)
{
    unsigned char c = text[0];
    size_t length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (length == 0 || length > left)
        return 0;
    for (size_t i = 1; i < length; i++)
        if ((text[i] & 0xc0) != 0x80)
            return 0;
    // Neither too long a form, nor a surrogate, nor past U+10FFFF.
    if ((c == 0xe0 && text[1] < 0xa0) || (c == 0xed && text[1] > 0x9f) || (c == 0xf0 && text[1] < 0x90) ||
        (c == 0xf4 && text[1] > 0x8f))
        return 0;
    return length;
}

// Nothing typed or inherited may move the cursor or change the terminal's
// state: control characters, C0 and C1 (as UTF-8, or as single bytes that
// an 8-bit terminal takes for them), and the backslash that would make their
// escapes ambiguous, are written as escapes.
std::string escaped(const std::string& text)
{
    static const char named[] = "\a\b\t\n\v\f\r";
    static const char letters[] = "abtnvfr";
    const unsigned char* bytes = (const unsigned char*)text.data();
    std::string shown;
    auto octal = [&](unsigned char c) {
        char escape[5];
        snprintf(escape, sizeof escape, "\\%03o", c);
        shown += escape;
    };
    for (size_t i = 0; i < text.size();) {
        unsigned char c = bytes[i];
        const char* name = c ? strchr(named, c) : nullptr;
        size_t sequence = c >= 0x80 ? utf8_length(bytes + i, text.size() - i) : 1;
        if (c == '\\') {
            shown += "\\\\";
        } else if (name) {
            shown += '\\';
            shown += letters[name - named];
        } else if (c < 0x20 || c == 0x7f || (sequence == 0 && c <= 0x9f) ||
                   (c == 0xc2 && sequence == 2 && bytes[i + 1] <= 0x9f)) {
            for (size_t k = 0; k < (sequence == 2 ? 2 : 1); k++)
                octal(bytes[i + k]);
        } else {
            shown.append(text, i, sequence ? sequence : 1);
        }
        i += sequence ? sequence : 1;
    }
    return shown;
}
