# HOG.COM: stays resident and leaves 96 KB of conventional memory free,
# room for a .COM program's 64 KB but not for a further 64,000-byte block.
    .code16
    .text
    .globl _start
_start:
    mov 2, %dx
    mov %cs, %ax
    sub %ax, %dx
    sub $0x1800, %dx
    mov $0x3100, %ax
    int $0x21
