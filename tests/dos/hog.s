# HOG.COM [KB]: stays resident and leaves KB kilobytes of conventional memory
# free; 96 without a number, room for a .COM program's 64 KB but not for a
# further 64,000-byte block.
    .code16
    .text
    .globl _start
_start:
    mov $0x81, %si
    xor %bx, %bx
    xor %cx, %cx
1:  lodsb
    cmp $' ', %al
    je 1b
    sub $'0', %al
    cmp $9, %al
    ja 2f
    mov %bx, %dx
    shl $3, %bx
    add %dx, %bx
    add %dx, %bx
    xor %ah, %ah
    add %ax, %bx
    inc %cx
    jmp 1b
2:  test %cx, %cx
    jnz 3f
    mov $96, %bx
3:  shl $6, %bx
    mov 2, %dx
    mov %cs, %ax
    sub %ax, %dx
    sub %bx, %dx
    mov $0x3100, %ax
    int $0x21
