// Video modes, colour registers, video memory, keyboard and far memory, over
// whichever display serves this run.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform.h"
#include "display.h"

uint8_t video_memory[video_size];
colour_table dac;

static const display* active = nullptr;

static const display* chosen_display()
{
    const char* name = getenv("FLAG_DISPLAY");
    std::string wanted = name ? name : "";
    if (wanted == "capture")
        return &capture_display;
    if (wanted == "window" || wanted == "terminal")
        fail("the " + wanted + " display is not available in this build");
    if (wanted.empty())
        fail("no display is available; set FLAG_DISPLAY=capture to record frames");
    fail("FLAG_DISPLAY must be window, terminal or capture, not \"" + wanted + "\"");
}

static void close_display()
{
    if (active) {
        const display* closing = active;
        active = nullptr;
        closing->close();
    }
}

void fail(const std::string& message)
{
    close_display();
    fprintf(stderr, "flag: %s\n", message.c_str());
    exit(1);
}

void set_video_mode(uint16_t mode)
{
    close_display();
    memset(video_memory, 0, sizeof video_memory);
    memset(dac.entries, 0, sizeof dac.entries);
    dac.version++;
    if ((mode & 0xFF) != 0x13)
        return;

    const display* next = chosen_display();
    std::string error;
    if (!next->open(error))
        fail(error);
    active = next;
}

void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    dac.entries[index] = dac_colour{(uint8_t)(red & 63), (uint8_t)(green & 63), (uint8_t)(blue & 63)};
    dac.version++;
}

void copy_to_video_memory(const uint8_t* picture)
{
    memcpy(video_memory, picture, sizeof video_memory);
    if (active)
        active->present(video_memory, dac);
}

int16_t key_waiting()
{
    return active ? active->key_waiting() : 0;
}

uint16_t read_key()
{
    return active ? active->read_key() : 0;
}

frame_pointer far_alloc(uint32_t size)
{
    return (frame_pointer)malloc(size);
}

void far_free(frame_pointer block)
{
    free(block);
}
