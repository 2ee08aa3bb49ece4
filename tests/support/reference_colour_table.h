// The reference colours as the program's colour table, for the tests that
// hand one to a display or an encoder.
#ifndef FLAG_TESTS_REFERENCE_COLOUR_TABLE_H
#define FLAG_TESTS_REFERENCE_COLOUR_TABLE_H

#include "frame/colours.h"
#include "support/reference_palette.h"

inline uint8_t each_as_set(uint8_t index)
{
    return index;
}

// Index i shows the reference colour of entry `entry_of(i)`.
inline colour_table reference_colour_table(uint32_t version, uint8_t (*entry_of)(uint8_t) = each_as_set)
{
    colour_table table;
    for (int i = 0; i < 256; i++) {
        rest_colour entry = reference_dac(entry_of((uint8_t)i));
        table.entries[i] = {entry.red, entry.green, entry.blue};
    }
    table.version = version;
    return table;
}

#endif
