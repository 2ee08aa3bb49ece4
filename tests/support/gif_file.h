// Reads an animated GIF with giflib and composites its frames as a browser
// shows them: each frame drawn over what the last one left, transparent
// pixels letting it through, after the last frame's disposal.
#ifndef FLAG_TESTS_GIF_FILE_H
#define FLAG_TESTS_GIF_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

struct shown_gif_frame {
    int delay = 0;              // hundredths of a second
    bool local_colours = false;  // whether the frame carries its own colour table
    bool transparency = false;   // whether one of its indices is transparent
    int left = 0, top = 0, width = 0, height = 0;  // the rectangle the frame itself holds
    std::vector<uint32_t> rgb;   // the whole screen after the frame: 0xRRGGBB, or `nothing_shown`
};

struct shown_gif {
    int width = 0, height = 0;
    int loop_count = -1;  // from the looping application extension; 0 is forever, -1 none
    std::vector<uint32_t> global_colours;  // 0xRRGGBB each
    std::vector<shown_gif_frame> frames;
};

const uint32_t nothing_shown = 0xFF000000;

// Returns false, with `error` set, where the file is not a readable GIF.
bool read_shown_gif(const std::string& path, shown_gif& gif, std::string& error);
bool read_shown_gif_bytes(const std::string& bytes, shown_gif& gif, std::string& error);

#endif
