/*
 * Turns a stream of terminal bytes into one 16-bit code a keystroke. The first byte decides how
 * many more may follow, and each read goes through take, so a byte held back by one keystroke
 * opens the next. The caller keeps `held` between calls, -1 when empty.
 */
#include "terminal/terminal_keys.h"

static const int escape = 0x1B;
static const int longest_sequence = 32;

static int take(const byte_source& source, int& held, int timeout)
{
    if (held >= 0) {
        int byte = held;
        held = -1;
        return byte;
    }
    return source.next(source.context, timeout);
}

static int utf8_length(int lead)
{
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Takes up to `count` following bytes while `belongs` accepts them; a byte
// it refuses is held.
template <typename Predicate>
static void take_following(const byte_source& source, int& held, int count, Predicate belongs, int& last)
{
    for (int taken = 0; taken < count; taken++) {
        int byte = take(source, held, key_sequence_milliseconds);
        if (byte < 0)
            return;
        if (!belongs(byte)) {
            held = byte;
            return;
        }
        last = byte;
    }
}

uint16_t read_keystroke(const byte_source& source, int& held)
{
    int first = take(source, held, -1);
    if (first < 0)
        return 0;
    int last = first;
    if (first == escape) {
        int second = take(source, held, key_sequence_milliseconds);
        // Silence after ESC means the Escape key alone: 0x1B1B, the same code as two ESC bytes in
        // a row.
        if (second < 0)
            return (uint16_t)(escape << 8 | escape);
        last = second;
        if (second == '[') {
            // Parameter and intermediate bytes, up to the final byte.
            for (int n = 0; n < longest_sequence; n++) {
                int byte = take(source, held, key_sequence_milliseconds);
                if (byte < 0)
                    break;
                if (byte < 0x20 || byte > 0x7E) {
                    held = byte;
                    break;
                }
                // Parameters are overwritten by what follows, so ESC [ A and ESC [ 1 ; 5 A both
                // give 0x1B41.
                last = byte;
                if (byte >= 0x40)
                    break;
            }
        } else if (second == 'O') {
            take_following(source, held, 1, [](int byte) { return byte >= 0x20 && byte <= 0x7E; }, last);
        }
    } else if (first >= 0xC0) {
        take_following(source, held, utf8_length(first) - 1, [](int byte) { return (byte & 0xC0) == 0x80; }, last);
    }
    // A lone byte fills both halves: 'a' gives 0x6161, while C3 A9 gives 0xC3A9.
    return (uint16_t)(first << 8 | last);
}
