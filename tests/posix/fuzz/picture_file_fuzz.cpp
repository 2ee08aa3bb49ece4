// For any bytes given as a picture: the reader ends, within the bounds of
// memory the sanitizers and libFuzzer's own limit keep, with a cloth or with
// a reason, never both and never neither.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "reading/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = fmemopen((void*)data, size, "rb");
    if (!file)
        return 0;
    static cloth woven;
    std::string why;
    bool made = cloth_from_stream(file, "fuzz", woven, why);
    fclose(file);
    if (made != why.empty())
        abort();
    return 0;
}
