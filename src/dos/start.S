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
    movzwl %sp, %esp
    fninit

    // Zero the data that has no initial value.
    mov $__bss_start, %di
    mov $__bss_end, %cx
    sub %di, %cx
    xor %al, %al
    rep stosb

    // Keep only the program's own segment, up to the top of the stack, so
    // that the far allocation finds the memory above it free. The size in
    // paragraphs needs 17 bits before the shift: the carry is the top one.
    mov %sp, %bx
    add $15, %bx
    rcr %bx
    shr $3, %bx
    mov $0x4A, %ah
    int $0x21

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
    .section .note.GNU-stack, "", @progbits
