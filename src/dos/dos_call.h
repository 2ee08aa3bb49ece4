// One call of a DOS service (INT 21h). Pointers go in DX or SI as offsets in
// DS, which is always the program's own segment.
#ifndef FLAG_DOS_DOS_CALL_H
#define FLAG_DOS_DOS_CALL_H

#include <stdint.h>

struct dos_registers {
    uint32_t ax, bx, cx, dx;
};

// False where DOS reports a failure (carry set); AX then holds its error code.
inline bool dos_call(dos_registers& registers)
{
    bool failed;
    __asm__ volatile("int $0x21"
                     : "+a"(registers.ax), "+b"(registers.bx), "+c"(registers.cx), "+d"(registers.dx), "=@ccc"(failed)
                     :
                     : "memory");
    return !failed;
}

inline uint32_t near_address(const void* pointer)
{
    return (uint32_t)(uintptr_t)pointer;
}

#endif
