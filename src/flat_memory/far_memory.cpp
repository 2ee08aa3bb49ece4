// Far memory where memory is flat: an ordinary block of the heap.
#include <stdlib.h>

#include "platform.h"

frame_pointer far_alloc(uint32_t size)
{
    return (frame_pointer)malloc(size);
}

void far_free(frame_pointer block)
{
    free(block);
}
