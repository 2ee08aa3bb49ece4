# STATE.COM: records what a program left behind in STATE.DAT: the BIOS's
# current video mode (1 byte), whether a keystroke waits (1 byte) and which
# (2 bytes, scan code high), then the 80 x 25 text screen (4000 bytes).
# Takes nothing from the keyboard; waits up to a second for a keystroke to come.
    .code16
    .text
    .globl _start
_start:
    push %ds
    mov $0x40, %ax
    mov %ax, %ds
    mov 0x49, %al
    mov 0x6C, %bx
    pop %ds
    mov %al, record

    # A key typed right behind the one that ended the run may reach the
    # BIOS a moment after the run: wait for one up to 18 timer ticks, a second.
2:
    mov $0x01, %ah
    int $0x16
    jnz 3f
    push %ds
    mov $0x40, %ax
    mov %ax, %ds
    mov 0x6C, %ax
    pop %ds
    sub %bx, %ax
    cmp $18, %ax
    jb 2b
    jmp 1f
3:
    movb $1, record + 1
    mov %ax, record + 2
1:
    mov $0x3C, %ah
    xor %cx, %cx
    mov $name, %dx
    int $0x21
    jc failed
    mov %ax, %bx

    mov $0x40, %ah
    mov $4, %cx
    mov $record, %dx
    int $0x21
    jc failed

    push %ds
    mov $0xB800, %ax
    mov %ax, %ds
    xor %dx, %dx
    mov $4000, %cx
    mov $0x40, %ah
    int $0x21
    pop %ds
    jc failed

    mov $0x3E, %ah
    int $0x21
    mov $0x4C00, %ax
    int $0x21
failed:
    mov $0x4C01, %ax
    int $0x21

name:
    .asciz "STATE.DAT"
record:
    .byte 0, 0
    .word 0
