// The keystroke reader on its own, fed from a script of bytes and pauses.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/terminal_keys.h"

namespace {

// Bytes, where -1 stands for a pause longer than any key's own bytes take.
struct scripted_input {
    std::vector<int> script;
    size_t position = 0;
};

int next_scripted_byte(void* context, int timeout_milliseconds)
{
    scripted_input& input = *(scripted_input*)context;
    while (input.position < input.script.size()) {
        int item = input.script[input.position++];
        if (item >= 0)
            return item;
        // A wait with a limit ends at the pause with -1. A negative timeout waits without limit,
        // so the loop drops the pause and goes on to the next byte. The pause is used up either
        // way.
        if (timeout_milliseconds >= 0)
            return -1;  // the pause outlasts the wait
    }
    return -1;
}

std::vector<int> bytes_of(const std::string& text)
{
    std::vector<int> bytes;
    // Read as unsigned char, since \xC3 in a signed char would be -61 and would count as a pause.
    for (unsigned char c : text)
        bytes.push_back(c);
    return bytes;
}

struct key_case {
    const char* name;
    std::vector<int> script;
    size_t keystroke_bytes;  // how many of the script's bytes the first keystroke takes
};

TEST(TerminalKeysTest, EachKeyIsOneKeystroke)
{
    const int pause = -1;
    std::vector<key_case> cases = {
        {"letter", bytes_of("az"), 1},
        {"two-byte character", bytes_of("\xC3\xA9z"), 2},
        {"three-byte character", bytes_of("\xE2\x82\xACz"), 3},
        {"four-byte character", bytes_of("\xF0\x9F\x98\x80z"), 4},
        {"cursor key", bytes_of("\x1b[Az"), 3},
        {"function key", bytes_of("\x1b[15~z"), 5},
        {"modified cursor key", bytes_of("\x1b[1;5Cz"), 6},
        {"application-mode key", bytes_of("\x1bOPz"), 3},
        {"Alt and a letter", bytes_of("\x1b" "az"), 2},
        {"Escape alone", {0x1B, pause, 'z'}, 1},
        {"control key", bytes_of("\x03z"), 1},
        {"character cut short by another key", bytes_of("\xC3z"), 1},
        {"sequence cut short by a control byte", bytes_of("\x1b[1\x03"), 3},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted_input input{c.script};
        byte_source source = {next_scripted_byte, &input};
        int held = -1;
        uint16_t keystroke = read_keystroke(source, held);
        size_t taken = 0, bytes_seen = 0;
        for (size_t i = 0; i < input.position; i++)
            if (c.script[i] >= 0)
                bytes_seen++;
        // What was read less the byte held back for later: for \xC3 then z both bytes are read, z
        // is held, and 2 - 1 leaves 1. Pauses move the position but are no bytes, hence the count
        // above.
        taken = bytes_seen - (held >= 0 ? 1 : 0);
        EXPECT_EQ(taken, c.keystroke_bytes);
        // The first byte of the key is kept in the upper eight bits.
        EXPECT_EQ(keystroke >> 8, c.script[0]);
    }
}

TEST(TerminalKeysTest, HeldByteStartsTheNextKeystroke)
{
    scripted_input input{bytes_of("\xC3z")};
    byte_source source = {next_scripted_byte, &input};
    int held = -1;
    read_keystroke(source, held);
    EXPECT_EQ(held, 'z');
    // The held z is used before the script, which has run out by now. A one-byte key has its byte
    // in both halves, here 0x7A7A.
    EXPECT_EQ(read_keystroke(source, held), ('z' << 8) | 'z');
    EXPECT_EQ(held, -1);
}

}  // namespace
