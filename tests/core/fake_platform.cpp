// A platform that writes every call the driver makes to standard output, one
// line each, and shows each frame as a hash of its 64,000 bytes.
// FAKE_FRAMES: frames to show before a key is waiting.
// FAKE_NO_FAR_MEMORY: the far allocation fails.
// Linked with --wrap=free, it also reports when the driver frees image_buffer.
#include <stdio.h>
#include <stdlib.h>

#include "flag.h"
#include "support/frame_hash.h"

extern "C" void __real_free(void* block);

extern "C" void __wrap_free(void* block)
{
    if (block && block == image_buffer)
        printf("free image_buffer\n");
    __real_free(block);
}

static long frames_shown;

static long frames_wanted()
{
    const char* text = getenv("FAKE_FRAMES");
    return text ? atol(text) : 0;
}

void set_video_mode(uint16_t mode)
{
    printf("set_video_mode %02X\n", mode);
}

void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    printf("set_dac_entry %d %d %d %d\n", index, red, green, blue);
}

void copy_to_video_memory(frame_pointer picture)
{
    frames_shown++;
    printf("copy_to_video_memory %016llx\n", (unsigned long long)frame_hash(picture));
}

int16_t key_waiting()
{
    int16_t waiting = frames_shown >= frames_wanted() ? -1 : 0;
    printf("key_waiting %d\n", waiting);
    return waiting;
}

uint16_t read_key()
{
    printf("read_key\n");
    return 0x1C0D;
}

frame_pointer far_alloc(uint32_t size)
{
    bool fails = getenv("FAKE_NO_FAR_MEMORY") != nullptr;
    printf("far_alloc %u%s\n", (unsigned)size, fails ? " failed" : "");
    return fails ? nullptr : (frame_pointer)malloc(size);
}

void far_free(frame_pointer block)
{
    printf("far_free\n");
    free(block);
}

int main()
{
    return flag_main();
}
