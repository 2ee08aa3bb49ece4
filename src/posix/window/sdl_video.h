// SDL's video started for the window, and what it tells of how the window
// can be drawn.
#ifndef FLAG_WINDOW_SDL_VIDEO_H
#define FLAG_WINDOW_SDL_VIDEO_H

#include <SDL.h>

// SDL quiet, its signal handlers left out, with the video driver that puts a
// window on a screen someone sees. False, with SDL's error set, where none
// starts.
bool start_sdl_video();

// Without a DRM device or NVIDIA's own, OpenGL could only rasterise on the
// processor, and setting it up costs half a second and tens of megabytes.
bool graphics_hardware_present();

// An OpenGL driver that rasterises on the processor (llvmpipe, softpipe,
// swrast) costs several cores for what SDL's own software renderer does on one.
bool renders_in_software(SDL_Renderer* candidate);

#endif
