// Memory is segmented here: a block from the far allocation lies at offset 0
// of a segment of its own, outside the program's 64 KB, and is reached
// through a segment register; a byte within it is a far address, the block's
// segment and the byte's offset. The frame buffer's memset finds overloads for
// both below.
#ifndef FLAG_DOS_FAR_POINTER_H
#define FLAG_DOS_FAR_POINTER_H

#include <stddef.h>
#include <stdint.h>

struct frame_pointer {
    uint16_t segment;

    constexpr frame_pointer(decltype(nullptr)) : segment(0) {}
    constexpr explicit frame_pointer(uint16_t segment_) : segment(segment_) {}
    explicit operator bool() const { return segment != 0; }
};

struct far_address {
    uint16_t segment;
    uint16_t offset;
};

inline far_address operator+(frame_pointer block, uint16_t bytes)
{
    return {block.segment, bytes};
}

// A point of the frame, two bytes, becomes one store through FS, which
// nothing else in the program uses; the byte is doubled in its register. The
// compiler never reaches far memory itself, so the store needs no memory
// clobber, and the block's address stays in registers across the plotting
// loop; volatile keeps it in order with the other far accesses. FS is loaded
// apart, by an asm whose only effect is a value the store takes, so that the
// compiler loads it once before the loop rather than at every point:
// whatever else sets FS sets it to the same block. Anything longer is a
// string move of 32-bit words, the compiler's own string instructions taking
// ES to equal DS, so ES is put back before the asm ends.
inline far_address memset(far_address destination, int value, size_t size)
{
    if (__builtin_constant_p(size) && size == 2) {
        uint16_t fs_loaded;
        __asm__("mov %[segment], %%fs" : "=X"(fs_loaded) : [segment] "rm"(destination.segment));
        __asm__ volatile("mov %b[byte], %h[byte]\n\t"
                         "movw %w[byte], %%fs:(%[offset])"
                         :
                         : [offset] "b"(destination.offset), [byte] "Q"((uint8_t)value), "X"(fs_loaded));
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

inline frame_pointer memset(frame_pointer block, int value, size_t size)
{
    memset(block + 0, value, size);
    return block;
}

#endif
