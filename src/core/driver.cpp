// Start-up, the animation loop and shutdown.
#include <stdio.h>
#include <stdlib.h>

#include "flag.h"

static const int16_t phase_step = 30;

const char not_enough_memory[] = "flag: not enough memory for the frame buffer\n";

int flag_main()
{
    int16_t phase = 0;
    set_video_mode(graphics_mode);
    load_flag("flag.bmp");

    frame_buffer = far_alloc(frame_size);
    if (!frame_buffer) {
        free(image_buffer);
        set_video_mode(text_mode);
        fputs(not_enough_memory, stderr);
        return 1;
    }
    clear_frame();

    // The key test stands between frames only: every frame begun is shown whole.
    while (!key_waiting()) {
        clear_frame();
        draw_flag(phase);
        show_frame();
        phase = (int16_t)(phase + phase_step);
        if (phase > 359)
            phase = 0;
    }

    read_key();
    free(image_buffer);
    far_free(frame_buffer);
    set_video_mode(text_mode);
    return 0;
}
