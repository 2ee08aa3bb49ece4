// The machine under the core, through the BIOS, the VGA's own ports and DOS.
#include "dos_call.h"
#include "flag.h"

static const uint16_t video_memory_segment = 0xA000;
static const uint16_t dac_write_index_port = 0x3C8;
static const uint16_t dac_data_port = 0x3C9;
static const uint16_t paragraph = 16;
static const uint32_t segment_size = 0x10000;

// BIOS services may leave any general register changed.
void set_video_mode(uint16_t mode)
{
    uint32_t function = mode;  // AH 00h: set video mode
    __asm__ volatile("int $0x10" : "+a"(function) : : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
}

static void write_port(uint16_t port, uint8_t value)
{
    __asm__ volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    write_port(dac_write_index_port, index);
    write_port(dac_data_port, red);
    write_port(dac_data_port, green);
    write_port(dac_data_port, blue);
}

// One block move of 16,000 32-bit words, the source read through FS so that
// DS stays the program's own; no wait for the retrace.
void copy_to_video_memory(frame_pointer picture)
{
    uint32_t saved_es;
    uint32_t source = 0, destination = 0, words = frame_size / 4;
    __asm__ volatile("mov %%es, %w[saved]\n\t"
                     "mov %w[video], %%es\n\t"
                     "mov %w[segment], %%fs\n\t"
                     "rep movsl %%fs:(%%si), %%es:(%%di)\n\t"
                     "mov %w[saved], %%es"
                     : [saved] "=&r"(saved_es), "+S"(source), "+D"(destination), "+c"(words)
                     : [video] "r"((uint32_t)video_memory_segment), [segment] "r"((uint32_t)picture.segment)
                     : "memory");
}

// DOS's standard-input status, which also lets DOS act on Ctrl-C and
// Ctrl-Break typed at the console.
int16_t key_waiting()
{
    dos_registers call = {0x0B00, 0, 0, 0};
    dos_call(call);
    return (uint8_t)call.ax == 0xFF ? -1 : 0;
}

uint16_t read_key()
{
    uint32_t keystroke = 0x0000;  // AH 00h: read keystroke
    __asm__ volatile("int $0x16" : "+a"(keystroke) : : "cc", "memory");
    return (uint16_t)keystroke;
}

// DOS hands out whole paragraphs at offset 0 of a segment of their own, so a
// block of up to 64 KB lies in one segment.
frame_pointer far_alloc(uint32_t size)
{
    if (size > segment_size)
        return nullptr;
    dos_registers call = {0x4800, (size + paragraph - 1) / paragraph, 0, 0};
    if (!dos_call(call))
        return nullptr;
    return frame_pointer((uint16_t)call.ax);
}

void far_free(frame_pointer block)
{
    uint32_t saved_es, function = 0x4900;
    __asm__ volatile("mov %%es, %w[saved]\n\t"
                     "mov %w[segment], %%es\n\t"
                     "int $0x21\n\t"
                     "mov %w[saved], %%es"
                     : [saved] "=&r"(saved_es), "+a"(function)
                     : [segment] "r"((uint32_t)block.segment)
                     : "cc", "memory");
}
