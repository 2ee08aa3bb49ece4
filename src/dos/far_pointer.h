// Memory is segmented here: a block from the far allocation lies in a segment
// of its own, outside the program's 64 KB, and is reached through a segment
// register. The frame buffer's memset and memcpy find overloads for it below.
#ifndef FLAG_DOS_FAR_POINTER_H
#define FLAG_DOS_FAR_POINTER_H

#include <stddef.h>
#include <stdint.h>

struct frame_pointer {
    uint16_t offset;
    uint16_t segment;

    constexpr frame_pointer(decltype(nullptr)) : offset(0), segment(0) {}
    constexpr frame_pointer(uint16_t segment_, uint16_t offset_) : offset(offset_), segment(segment_) {}
    explicit operator bool() const { return segment != 0; }
};

inline frame_pointer operator+(frame_pointer block, uint16_t bytes)
{
    return frame_pointer(block.segment, (uint16_t)(block.offset + bytes));
}

// A point of the frame, two bytes, becomes one store through FS, which
// nothing else in the program uses; the byte is doubled in its register. The
// compiler never reaches far memory itself, so the store needs no memory
// clobber, and the block's address stays in registers across the plotting
// loop; volatile keeps it in order with the other far accesses. Anything
// longer is a string move of 32-bit words, the compiler's own string
// instructions taking ES to equal DS, so ES is put back before the asm ends.
inline frame_pointer memset(frame_pointer destination, int value, size_t size)
{
    if (__builtin_constant_p(size) && size == 2) {
        __asm__ volatile("mov %[segment], %%fs\n\t"
                         "mov %b[byte], %h[byte]\n\t"
                         "movw %w[byte], %%fs:(%[offset])"
                         :
                         : [segment] "rm"(destination.segment), [offset] "D"(destination.offset),
                           [byte] "Q"((uint8_t)value));
        return destination;
    }
    uint32_t saved_es;
    uint32_t offset = destination.offset;
    uint32_t byte = (uint8_t)value;
    __asm__ volatile("mov %%es, %w[saved]\n\t"
                     "mov %w[segment], %%es\n\t"
                     "mov %%ecx, %%edx\n\t"
                     "shr $2, %%ecx\n\t"
                     "rep stosl\n\t"
                     "and $3, %%edx\n\t"
                     "mov %%edx, %%ecx\n\t"
                     "rep stosb\n\t"
                     "mov %w[saved], %%es"
                     : [saved] "=&r"(saved_es), "+D"(offset), "+c"(size)
                     : [segment] "r"((uint32_t)destination.segment), "a"(byte * 0x01010101u)
                     : "edx", "cc", "memory");
    return destination;
}

#endif
