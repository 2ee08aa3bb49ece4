/*
 * Byte fills, byte copies and string length within the program's segment.
 */
#ifndef FLAG_DOS_STRING_H
#define FLAG_DOS_STRING_H

#include <stddef.h>

void* memset(void* destination, int value, size_t size);
void* memcpy(void* destination, const void* source, size_t size);
size_t strlen(const char* text);

#endif
