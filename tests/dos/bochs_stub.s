# A boot floppy's own small DOS for Bochs, just enough to run FLAG.COM under
# Bochs's debugger. Sector 0 loads the rest of this stub; the stub loads
# FLAG.COM (from sector 8) behind a program segment prefix at 1000h:0000 and
# flag.bmp (from sector 16, if the table below gives a size) at 3000h:0000,
# then serves the DOS calls the program makes, with one free block of 64 KB
# at 2000h:0000. Divide errors, invalid opcodes, stack faults and general
# protection faults (a 32-bit offset past 64 KB among them) end the run.
#
# At each key test (INT 21h function 0Bh) it reads the DAC into memory and
# stops at a magic breakpoint (xchg %bx, %bx), where the debugger dumps video
# memory, the DAC and the record below. The first 13 key tests report no key;
# the 14th puts a keystroke in the BIOS's buffer and reports it. The end of
# the run stops at a magic breakpoint again, and at every one after it.
#
# The record at 0600h: key tests seen (2 bytes); how the run ended (1 byte:
# 0 running, 1 INT 21h function 4Ch, 2 a fault, 3 a DOS call not served,
# 4 a disk read failed);
# the exit status; the fault's interrupt number or the call's function;
# the BIOS's video mode at the end; 1 where a keystroke still waits at the
# end; then the length of what was written to standard error (2 bytes), the
# text itself at 0700h. The DAC's 768 bytes are at 0800h.
    .code16
    .text
    .globl _start

record = 0x600
key_tests = record
ending = record + 2
exit_status = record + 3
cause = record + 4
final_mode = record + 5
keystroke_left = record + 6
error_length = record + 8
error_text = 0x700
dac_copy = 0x800

program_segment = 0x1000
block_segment = 0x2000
flag_file_segment = 0x3000
block_paragraphs = 0x1000
flag_handle = 5
frames_before_key = 13

stub_sectors = 7
program_sector = 8
flag_file_sector = 16
sectors_per_track = 18
heads = 2

_start:
    cli
    xor %ax, %ax
    mov %ax, %ds
    mov %ax, %es
    mov %ax, %ss
    mov $0x7C00, %sp
    sti
    ljmp $0, $1f
1:  mov %dl, drive
    mov $0x0200 + stub_sectors, %ax
    mov $0x0002, %cx
    xor %dh, %dh
    mov $0x7E00, %bx
    int $0x13
    jc .
    jmp stage_two

drive: .byte 0

    .org 0x1F8
program_size: .word 0
flag_file_size: .long 0
    .word 0xAA55

# Reads CX sectors from sector AX on into ES:0000 on, one at a time.
read_sectors:
    push %ax
    push %cx
    xor %dx, %dx
    mov $sectors_per_track, %bx
    div %bx
    mov %dl, %cl
    inc %cl
    xor %dx, %dx
    mov $heads, %bx
    div %bx
    mov %al, %ch
    mov %dl, %dh
    mov drive, %dl
    xor %bx, %bx
    mov $0x0201, %ax
    int $0x13
    jc stuck
    mov %es, %ax
    add $512 / 16, %ax
    mov %ax, %es
    pop %cx
    pop %ax
    inc %ax
    loop read_sectors
    ret

sectors_for:
    add $511, %eax
    shr $9, %eax
    mov %ax, %cx
    ret

stage_two:
    mov $program_segment + 0x10, %ax
    mov %ax, %es
    movzwl program_size, %eax
    call sectors_for
    mov $program_sector, %ax
    call read_sectors

    mov flag_file_size, %eax
    test %eax, %eax
    jz 1f
    call sectors_for
    mov $flag_file_segment, %ax
    mov %ax, %es
    mov $flag_file_sector, %ax
    call read_sectors
1:
    mov $program_segment, %ax
    mov %ax, %es
    movw $0x20CD, %es:0
    movw $0xA000, %es:2
    movw $0x0D00, %es:0x80

    cli
    movw $int21, 0x21 * 4
    movw $divide_error, 0x00 * 4
    movw $invalid_opcode, 0x06 * 4
    movw $stack_fault, 0x0C * 4
    movw $protection_fault, 0x0D * 4
    movw $program_returned, 0x20 * 4
    movw $0, 0x21 * 4 + 2
    movw $0, 0x00 * 4 + 2
    movw $0, 0x06 * 4 + 2
    movw $0, 0x0C * 4 + 2
    movw $0, 0x0D * 4 + 2
    movw $0, 0x20 * 4 + 2
    mov $program_segment, %ax
    mov %ax, %ds
    mov %ax, %ss
    mov $0xFFFE, %sp
    pushw $0
    sti
    ljmp $program_segment, $0x100

.macro trap name, vector
\name:
    movb $\vector, %cs:cause
    jmp fault
.endm
    trap divide_error, 0x00
    trap invalid_opcode, 0x06
    trap stack_fault, 0x0C
    trap protection_fault, 0x0D
    trap program_returned, 0x20
fault:
    movb $2, %cs:ending
    jmp finish

not_served:
    movb %ah, %cs:cause
    movb $3, %cs:ending
    jmp finish

finish:
    push %cs
    pop %ds
    mov 0x449, %al
    mov %al, final_mode
    mov $0x01, %ah
    int $0x16
    jz 1f
    movb $1, keystroke_left
1:  cli
2:  xchg %bx, %bx
    jmp 2b

stuck:
    movb $4, %cs:ending
    jmp finish

# The carry of the caller's flags, on the stack, gives the outcome.
succeed:
    push %bp
    mov %sp, %bp
    andw $0xFFFE, 6(%bp)
    pop %bp
    iret
fail:
    push %bp
    mov %sp, %bp
    orw $1, 6(%bp)
    pop %bp
    iret

int21:
    cmp $0x0B, %ah
    je key_test
    cmp $0x3D, %ah
    je open_file
    cmp $0x3E, %ah
    je succeed
    cmp $0x3F, %ah
    je read_file
    cmp $0x40, %ah
    je write_file
    cmp $0x42, %ah
    je seek_file
    cmp $0x48, %ah
    je allocate
    cmp $0x49, %ah
    je release
    cmp $0x4A, %ah
    je resize
    cmp $0x4C, %ah
    je exit_program
    jmp not_served

key_test:
    push %cx
    push %dx
    push %di
    push %es
    incw %cs:key_tests
    push %cs
    pop %es
    mov $dac_copy, %di
    mov $0x3C7, %dx
    xor %al, %al
    out %al, %dx
    mov $0x3C9, %dx
    mov $768, %cx
    rep insb
    xchg %bx, %bx
    xor %al, %al
    cmpw $frames_before_key, %cs:key_tests
    jbe 1f
    mov $0x05, %ah
    mov $0x1071, %cx
    int $0x16
    mov $0xFF, %al
1:  mov $0x0B, %ah
    pop %es
    pop %di
    pop %dx
    pop %cx
    iret

# Only "flag.bmp" exists, in whatever case, and only when the table gives it.
open_file:
    cmpl $0, %cs:flag_file_size
    je no_file
    push %si
    push %di
    mov %dx, %si
    mov $flag_file_name, %di
1:  mov (%si), %al
    or $0x20, %al
    cmp %cs:(%di), %al
    jne 2f
    inc %si
    inc %di
    cmpb $0x20, %al
    jne 1b
    pop %di
    pop %si
    movl $0, %cs:file_position
    mov $flag_handle, %ax
    jmp succeed
2:  pop %di
    pop %si
no_file:
    mov $2, %ax
    jmp fail

flag_file_name: .ascii "flag.bmp\x20"
file_position: .long 0

read_file:
    cmp $flag_handle, %bx
    jne bad_handle
    push %cx
    push %si
    push %di
    push %es
    mov %cs:flag_file_size, %eax
    sub %cs:file_position, %eax
    jbe 2f
    movzwl %cx, %ecx
    cmp %eax, %ecx
    jbe 1f
    mov %eax, %ecx
1:  mov %ds, %ax
    mov %ax, %es
    mov %dx, %di
    mov %cs:file_position, %si
    add %ecx, %cs:file_position
    push %ds
    mov $flag_file_segment, %ax
    mov %ax, %ds
    mov %cx, %ax
    rep movsb
    pop %ds
    jmp 3f
2:  xor %ax, %ax
3:  pop %es
    pop %di
    pop %si
    pop %cx
    jmp succeed

bad_handle:
    mov $6, %ax
    jmp fail

seek_file:
    cmp $flag_handle, %bx
    jne bad_handle
    test %al, %al
    jnz not_served
    mov %cx, %cs:file_position + 2
    mov %dx, %cs:file_position
    mov %dx, %ax
    mov %cx, %dx
    jmp succeed

write_file:
    push %cx
    push %si
    push %di
    push %es
    push %cs
    pop %es
    mov %dx, %si
    mov %cs:error_length, %di
    add %cx, %cs:error_length
    add $error_text, %di
    mov %cx, %ax
    rep movsb
    pop %es
    pop %di
    pop %si
    pop %cx
    jmp succeed

block_taken: .byte 0

allocate:
    cmp $block_paragraphs, %bx
    ja no_memory
    cmpb $0, %cs:block_taken
    jne no_memory
    movb $1, %cs:block_taken
    mov $block_segment, %ax
    jmp succeed
no_memory:
    mov $block_paragraphs, %bx
    mov $8, %ax
    jmp fail

release:
    push %ax
    mov %es, %ax
    cmp $block_segment, %ax
    pop %ax
    jne bad_block
    cmpb $0, %cs:block_taken
    je bad_block
    movb $0, %cs:block_taken
    jmp succeed
bad_block:
    mov $9, %ax
    jmp fail

resize:
    push %ax
    mov %es, %ax
    cmp $program_segment, %ax
    pop %ax
    jne bad_block
    cmp $block_paragraphs, %bx
    ja no_memory
    jmp succeed

exit_program:
    movb %al, %cs:exit_status
    movb $1, %cs:ending
    jmp finish
