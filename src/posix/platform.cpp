// Video modes, colour registers, video memory, keyboard and far memory, over
// whichever display serves this run.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>

#include "host/breaks.h"
#include "display.h"
#include "host/failure.h"
#include "host/pacing.h"

static uint8_t video_memory[frame_size];
static colour_table dac;

static settings run_settings;
static const display* active = nullptr;

void use_settings(const settings& chosen)
{
    run_settings = chosen;
    pace_at(chosen.rate);
}

// Started with a standard stream closed, the first file opened would take its
// number, and a message meant for stderr could land in a terminal or a frame.
static void keep_standard_streams_open()
{
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0)
            open("/dev/null", O_RDWR);
}

static void close_display()
{
    on_failure(nullptr);
    if (active) {
        const display* closing = active;
        active = nullptr;
        closing->close();
    }
}

static void open_display(const display& chosen, std::string& reason)
{
    if (!chosen.open(run_settings, reason))
        return;
    active = &chosen;
    on_failure(close_display);
}

// The chosen display, or a window where one can be opened, else the terminal.
static void open_chosen_display()
{
    struct named_display {
        display_choice choice;
        const display* shown_by;
        const char* unavailable;  // what a message says when it cannot be opened
        const char* absent;       // the same, where it was only tried
    };
    // A window that another program owns is the window of this run.
    const bool into_window = run_settings.window_id || run_settings.root;
    if (into_window && run_settings.display == display_choice::automatic)
        run_settings.display = display_choice::window;
    const named_display displays[] = {
        {display_choice::window, into_window ? &screensaver_display : &window_display, "cannot open a window: ",
         "no window"},
        {display_choice::terminal, &terminal_display, "cannot open the terminal /dev/tty: ", "no terminal"},
        {display_choice::capture, &capture_display, "", ""},
    };
    std::string reason;
    if (run_settings.display != display_choice::automatic) {
        for (const named_display& entry : displays)
            if (entry.choice == run_settings.display) {
                open_display(*entry.shown_by, reason);
                if (!active)
                    fail(entry.unavailable + reason);
            }
        return;
    }
    std::string reasons;
    for (const named_display& entry : displays) {
        if (entry.choice == display_choice::capture)
            continue;
        reason.clear();
        open_display(*entry.shown_by, reason);
        if (active)
            return;
        reasons += std::string(reasons.empty() ? "" : ", ") + entry.absent + " (" + reason + ")";
    }
    fail(reasons);
}

void set_video_mode(uint16_t mode)
{
    close_display();
    stop_pacing();
    memset(video_memory, 0, sizeof video_memory);
    memset(dac.entries, 0, sizeof dac.entries);
    dac.version++;
    if ((mode & 0xFF) != graphics_mode) {
        end_by_pending_break();
        return;
    }

    keep_standard_streams_open();
    catch_breaks();
    open_chosen_display();
}

void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    dac.entries[index] = rest_colour{(uint8_t)(red & 63), (uint8_t)(green & 63), (uint8_t)(blue & 63)};
    dac.version++;
}

void copy_to_video_memory(frame_pointer picture)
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
