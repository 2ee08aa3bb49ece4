// For any bytes a terminal may send: each keystroke takes at least one byte
// and no more than there are, a byte is never taken twice or lost, and once
// the bytes run out the reader waits no more.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "terminal/terminal_keys.h"

namespace {

struct fuzz_input {
    const uint8_t* data;
    size_t size;
    size_t taken = 0;
    bool ran_out = false;
    int waits_after_running_out = 0;
};

int next_fuzz_byte(void* context, int timeout_milliseconds)
{
    fuzz_input& input = *(fuzz_input*)context;
    if (timeout_milliseconds > key_sequence_milliseconds)
        abort();  // no wait but the first may be longer than a key's own bytes take
    if (input.taken == input.size) {
        if (input.ran_out)
            input.waits_after_running_out++;
        input.ran_out = true;
        return -1;
    }
    return input.data[input.taken++];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_input input{data, size};
    byte_source source = {next_fuzz_byte, &input};
    int held = -1;
    size_t consumed = 0;
    while (consumed < size) {
        input.ran_out = false;
        size_t before = consumed;
        uint16_t keystroke = read_keystroke(source, held);
        consumed = input.taken - (held >= 0 ? 1 : 0);
        if (consumed <= before || consumed > size)
            abort();
        if ((keystroke >> 8) != data[before])
            abort();  // the keystroke starts with the first byte not yet taken
        if (input.waits_after_running_out > 0)
            abort();
    }
    if (held >= 0)
        abort();
    return 0;
}
