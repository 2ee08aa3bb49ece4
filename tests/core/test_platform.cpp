/*
 * Keeps the colours and the last frame the core sends in two global arrays for tests to read,
 * reports a key as always waiting, and takes far memory from malloc.
 */
#include "test_platform.h"

#include <stdlib.h>
#include <string.h>

dac_entry test_dac[256];
uint8_t test_video_memory[frame_size];

void set_video_mode(uint16_t)
{
}

void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    test_dac[index] = dac_entry{red, green, blue};
}

void copy_to_video_memory(frame_pointer picture)
{
    memcpy(test_video_memory, picture, frame_size);
}

int16_t key_waiting()
{
    return -1;
}

uint16_t read_key()
{
    return 0;
}

frame_pointer far_alloc(uint32_t size)
{
    return (frame_pointer)malloc(size);
}

void far_free(frame_pointer block)
{
    free(block);
}
