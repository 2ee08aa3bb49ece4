#include <string.h>

#include <stdint.h>

// ES equals DS throughout the program, so the string instructions reach the
// program's own segment.
void* memset(void* destination, int value, size_t size)
{
    void* cursor = destination;
    __asm__ volatile("rep stosb" : "+D"(cursor), "+c"(size) : "a"((uint32_t)(uint8_t)value) : "memory");
    return destination;
}

void* memcpy(void* destination, const void* source, size_t size)
{
    void* cursor = destination;
    __asm__ volatile("rep movsb" : "+D"(cursor), "+S"(source), "+c"(size) : : "memory");
    return destination;
}

size_t strlen(const char* text)
{
    size_t length = 0;
    while (text[length])
        length++;
    return length;
}
