// Memory is flat here: a block from the far allocation is an ordinary
// pointer.
#ifndef FLAG_FLAT_MEMORY_FAR_POINTER_H
#define FLAG_FLAT_MEMORY_FAR_POINTER_H

#include <stdint.h>

typedef uint8_t* frame_pointer;

#endif
