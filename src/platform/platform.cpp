// Video modes, colour registers, video memory, keyboard and far memory, over
// whichever display serves this run.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform.h"
#include "display.h"

uint8_t video_memory[video_size];
colour_table dac;

static const display* active = nullptr;

static const int break_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
static volatile sig_atomic_t break_signal;

static void note_break(int signal_number)
{
    break_signal = signal_number;
}

int pending_break()
{
    return break_signal;
}

void request_break(int signal_number)
{
    if (!break_signal)
        break_signal = signal_number;
}

// Breaks are caught while the graphics mode is on, so that the screen is given
// back and the memory released before the process ends by the same signal.
static void catch_breaks()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = note_break;
    sigemptyset(&action.sa_mask);
    for (int signal_number : break_signals)
        sigaction(signal_number, &action, nullptr);
}

// Started with a standard stream closed, the first file opened would take its
// number, and a message meant for stderr could land in a terminal or a frame.
static void keep_standard_streams_open()
{
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0)
            open("/dev/null", O_RDWR);
}

static void end_by_pending_break()
{
    for (int signal_number : break_signals)
        signal(signal_number, SIG_DFL);
    if (break_signal)
        raise(break_signal);
}

struct named_display {
    const char* name;
    const display* shown_by;
};

static const named_display displays[] = {
    {"window", &window_display},
    {"terminal", &terminal_display},
    {"capture", &capture_display},
};

// FLAG_DISPLAY names the display; unset, a window where one can be opened,
// else the terminal.
static void open_chosen_display()
{
    const char* name = getenv("FLAG_DISPLAY");
    std::string wanted = name ? name : "";
    std::string error;
    if (wanted.empty()) {
        for (const display* fallback : {&window_display, &terminal_display})
            if (fallback->open(error)) {
                active = fallback;
                return;
            }
        fail("neither a window nor a terminal is available");
    }
    for (const named_display& entry : displays) {
        if (wanted != entry.name)
            continue;
        if (!entry.shown_by->open(error))
            fail(error);
        active = entry.shown_by;
        return;
    }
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
    stop_pacing();
    memset(video_memory, 0, sizeof video_memory);
    memset(dac.entries, 0, sizeof dac.entries);
    dac.version++;
    if ((mode & 0xFF) != 0x13) {
        end_by_pending_break();
        return;
    }

    keep_standard_streams_open();
    catch_breaks();
    open_chosen_display();
}

void refresh_colour_lookup(colour_lookup& lookup, const colour_table& colours,
                           uint32_t (*convert)(uint8_t red, uint8_t green, uint8_t blue))
{
    if (lookup.known && lookup.version == colours.version)
        return;
    for (int i = 0; i < 256; i++) {
        const dac_colour& c = colours.entries[i];
        lookup.of_index[i] =
            convert(intensity_to_8bit(c.red), intensity_to_8bit(c.green), intensity_to_8bit(c.blue));
    }
    lookup.version = colours.version;
    lookup.known = true;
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
    if (pending_break())
        return -1;
    return active ? active->key_waiting() : 0;
}

uint16_t read_key()
{
    if (pending_break() || !active)
        return 0;
    return active->read_key();
}

frame_pointer far_alloc(uint32_t size)
{
    return (frame_pointer)malloc(size);
}

void far_free(frame_pointer block)
{
    free(block);
}
