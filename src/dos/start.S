// Start-up of the .COM program. DOS enters at offset 100h with CS, DS, ES and
// SS all the program's segment and the stack at the top of what it gave.
// The compiled code is 32-bit code with operand-size prefixes: it addresses
// the stack through ESP, calls with 4-byte return addresses and keeps 4-byte
// entries in .init_array.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    // The program needs the whole of its 64 KB segment, which it keeps and
    // no more, so that the far allocation finds the memory above it free.
    // DOS gives it the largest free block; where that is smaller, the stack
    // DOS set up lies past its end, so it moves to the block's top first.
    // Word 2 of the program segment prefix is the segment past the block.
    mov 2, %ax
    mov %cs, %bx
    sub %bx, %ax
    cmp $0x1000, %ax
    jae 1f
    shl $4, %ax
    mov %ax, %sp
1:  mov $0x1000, %bx
    mov $0x4A, %ah
    int $0x21
    jc no_memory
    movzwl %sp, %esp
    fninit

    // Zero the data that has no initial value.
    mov $__bss_start, %di
    mov $__bss_end, %cx
    sub %di, %cx
    xor %al, %al
    rep stosb

    // Static initialisers.
    mov $__init_array_start, %si
1:  cmp $__init_array_end, %si
    jae 2f
    calll *(%si)
    add $4, %si
    jmp 1b

2:  calll _Z9flag_mainv
    mov $0x4C, %ah
    int $0x21

    // The driver's own message on standard error, and status 1.
no_memory:
    mov $not_enough_memory, %di
    mov %di, %dx
    xor %al, %al
    mov $-1, %cx
    repne scasb
    not %cx
    dec %cx
    mov $2, %bx
    mov $0x40, %ah
    int $0x21
    mov $0x4C01, %ax
    int $0x21
    .section .note.GNU-stack, "", @progbits
