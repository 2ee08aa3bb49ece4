// Memory is flat in WebAssembly: a block from the far allocation is an
// ordinary pointer.
#ifndef FLAG_WEB_FAR_POINTER_H
#define FLAG_WEB_FAR_POINTER_H

#include <stdint.h>

typedef uint8_t* frame_pointer;

#endif
