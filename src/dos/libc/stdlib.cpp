#include <stdlib.h>

#include <stdint.h>

// From the linker script: the first byte after the program's data.
extern char heap_start[];

// What the stack may still need below the point where a block is obtained.
static const uint16_t stack_reserve = 1024;

struct block_header {
    size_t size;
};

static char* heap_top = heap_start;

static uint16_t stack_pointer()
{
    uint32_t pointer;
    __asm__("mov %%esp, %0" : "=r"(pointer));
    return (uint16_t)pointer;
}

void* malloc(size_t size)
{
    int32_t room = (int32_t)stack_pointer() - stack_reserve - (int32_t)(uintptr_t)heap_top - (int32_t)sizeof(block_header);
    if (room <= 0 || size >= (size_t)room)  // one byte kept for the rounding
        return nullptr;
    block_header* block = (block_header*)heap_top;
    block->size = (sizeof(block_header) + size + 1) & ~(size_t)1;  // blocks stay on even addresses
    heap_top += block->size;
    return block + 1;
}

// A block goes back to the heap when it is the last one obtained, as the
// program's one block always is.
void free(void* pointer)
{
    if (!pointer)
        return;
    block_header* block = (block_header*)pointer - 1;
    if ((char*)block + block->size == heap_top)
        heap_top = (char*)block;
}
