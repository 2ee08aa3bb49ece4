/*
 * Whole-number arithmetic that fits a 4:3 picture to a screen and chooses a window's size.
 */
#include "layout/picture_layout.h"

#include <algorithm>

picture_layout lay_out_picture(int screen_width, int screen_height)
{
    picture_layout layout;
    // Cross-multiplied, so no fraction is lost: 1920 x 1080 compares 5760 with 4320 and becomes
    // 1440 x 1080 at x 240.
    if ((long)screen_width * 3 > (long)screen_height * 4) {
        layout.height = screen_height;
        layout.width = screen_height * 4 / 3;
    } else {
        layout.width = screen_width;
        layout.height = screen_width * 3 / 4;
    }
    layout.x = (screen_width - layout.width) / 2;
    layout.y = (screen_height - layout.height) / 2;
    layout.scaled_width = (layout.width + frame_width - 1) / frame_width * frame_width;
    layout.scaled_height = (layout.height + frame_height - 1) / frame_height * frame_height;
    return layout;
}

window_size windowed_size(int desktop_width, int desktop_height)
{
    const int unit_width = 320, unit_height = 240;
    // 1920 x 1080 gives min(4, 3), a 960 x 720 window.
    int factor = std::min(desktop_width * 3 / 4 / unit_width, desktop_height * 3 / 4 / unit_height);
    factor = std::max(factor, 1);
    return {unit_width * factor, unit_height * factor};
}
