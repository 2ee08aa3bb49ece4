// What a run is asked to do, read once at start-up from the command line, with
// the environment as defaults that options override. Displays are handed it.
#ifndef FLAG_POSIX_SETTINGS_H
#define FLAG_POSIX_SETTINGS_H

#include <memory>
#include <string>

#include "flag.h"
#include "weaving.h"
#include "frame/capture_defaults.h"

enum class display_choice { automatic, window, terminal, capture };
enum class capture_format { png, gif, webp };
// The surround of the flag: as the flag has it (black, or a woven flag's own
// grey), a colour of the user's, or clear in recordings and black on a screen.
enum class background_choice { as_woven, colour, none };

// How the terminal's picture is drawn: in character cells, or in its own
// pixels as sixel or kitty images.
enum class graphics_protocol { cells, sixel, kitty };

struct settings {
    display_choice display = display_choice::automatic;
    bool windowed = false;
    bool true_colour = false;  // the terminal's colours: 24-bit, else xterm's 256
    bool dither = true;        // in 256 colours: an ordered dither, else the nearest colour
    graphics_protocol graphics = graphics_protocol::cells;  // the terminal's pixels, by default as its environment tells
    bool graphics_named = false;  // by --graphics or FLAG_GRAPHICS, not guessed
    long capture_frames = default_capture_frames;  // frames shown before the capture display presses a key
    capture_format format = capture_format::png;  // gif or webp where the output ends so, unless chosen
    std::string capture_output = ".";              // the folder of the PNG frames, or the GIF or WebP file
    int gif_delay = default_frame_delay;           // hundredths of a second a GIF frame is shown
    int gif_width = default_capture_width, gif_height = default_capture_height;
    int rate = 70;               // frames a second of the window and the terminal
    unsigned long window_id = 0;  // an X window another program owns, to draw into
    bool root = false;            // draw into the root window
    std::string image;    // a picture to wave in place of the three bands, or none
    std::shared_ptr<const cloth> stripes;  // or stripes to wave, woven from what --stripes was given
    std::string flag;                      // or the SVG file of a country's flag
    picture_fit fit = picture_fit::own_shape;
    background_choice background = background_choice::as_woven;
    rest_colour background_colour = {0, 0, 0};  // of background_choice::colour
};

enum class start_action { run, show_help, show_version, list_flags, refuse };

struct start_request {
    start_action action = start_action::run;
    settings chosen;  // where refused, what was read before the refusal
    std::string message;  // the usage, version or flags' text, or why the request is refused
    int status = 0;       // the exit status where the action is not to run
};

// `environment` looks a name up as getenv does.
start_request read_start_request(int argc, char** argv, const char* (*environment)(const char* name));

#endif
