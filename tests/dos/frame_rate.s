# FRAMES.COM: stays resident and counts the key tests of the program run after
# it (DOS's standard-input status, INT 21h function 0Bh, once a frame). Once
# five seconds of the BIOS clock have passed since the first, it writes the
# frames shown in between (4 bytes) and the clock ticks they took (2 bytes,
# 18.2 a second) to FRAMES.DAT and puts a keystroke in the BIOS's buffer, so
# that the program ends by itself at that key test.
    .code16
    .text
    .globl _start
_start:
    jmp install

measured_ticks = 91
previous_handler: .word 0, 0
key_tests: .long 0
elapsed_ticks: .word 0
first_tick: .word 0
finished: .byte 0
result_name: .asciz "FRAMES.DAT"

call_dos:
    pushf
    lcall *%cs:previous_handler
    ret

handler:
    cmp $0x0B, %ah
    jne chain
    cmpb $0, %cs:finished
    jne chain
    push %ax
    push %bx
    push %cx
    push %dx
    push %ds
    mov $0x40, %ax
    mov %ax, %ds
    mov 0x6C, %ax
    push %cs
    pop %ds
    cmpl $0, key_tests
    jne 1f
    mov %ax, first_tick
1:  incl key_tests
    sub first_tick, %ax
    mov %ax, elapsed_ticks
    cmp $measured_ticks, %ax
    jb 2f

    movb $1, finished
    decl key_tests
    mov $0x3C, %ah
    xor %cx, %cx
    mov $result_name, %dx
    call call_dos
    jc 2f
    mov %ax, %bx
    mov $0x40, %ah
    mov $6, %cx
    mov $key_tests, %dx
    call call_dos
    mov $0x3E, %ah
    call call_dos
    mov $0x05, %ah
    mov $0x1071, %cx
    int $0x16

2:  pop %ds
    pop %dx
    pop %cx
    pop %bx
    pop %ax
chain:
    ljmp *%cs:previous_handler

install:
    mov $0x3521, %ax
    int $0x21
    mov %bx, previous_handler
    mov %es, previous_handler + 2
    mov $0x2521, %ax
    mov $handler, %dx
    int $0x21
    mov $(install + 15), %dx
    shr $4, %dx
    mov $0x3100, %ax
    int $0x21
