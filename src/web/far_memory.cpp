// Far memory for both of the page's modules: WebAssembly's memory is flat.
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
