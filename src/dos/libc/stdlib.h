// A heap inside the program's own segment, between its data and its stack.
#ifndef FLAG_DOS_STDLIB_H
#define FLAG_DOS_STDLIB_H

#include <stddef.h>

void* malloc(size_t size);
void free(void* block);

#endif
