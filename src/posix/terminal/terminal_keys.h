// Splits the bytes a terminal sends into keystrokes, one at a time.
#ifndef FLAG_POSIX_TERMINAL_TERMINAL_KEYS_H
#define FLAG_POSIX_TERMINAL_TERMINAL_KEYS_H

#include <stdint.h>

// Where the bytes come from. next(timeout) gives the next byte, or -1 when
// none came within `timeout` milliseconds (a negative timeout waits for ever,
// and -1 then means the wait was cut short).
struct byte_source {
    int (*next)(void* context, int timeout_milliseconds);
    void* context;
};

// How long the rest of a key's bytes may take to follow its first.
const int key_sequence_milliseconds = 50;

// Takes exactly one keystroke: a byte; a UTF-8 character; ESC [ parameters and
// a final byte; ESC O and one byte; ESC and one byte (Alt and a key); or ESC
// with nothing after it (the Escape key). A byte that cannot belong to the
// keystroke it follows is kept in `held` for the next one. Returns a code with
// the last byte in the low half and the first in the high half, or 0 when the
// wait for a first byte was cut short.
uint16_t read_keystroke(const byte_source& source, int& held);

#endif
