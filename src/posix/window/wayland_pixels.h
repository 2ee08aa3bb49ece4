// The window's pixels on Wayland without graphics hardware: two buffers of
// shared memory of our own, attached in turn to the surface of SDL's window,
// drawn in by the processor as the window's own pixels are under X11. SDL
// itself has no such buffer there, only OpenGL, which would rasterise on the
// processor every pixel of every frame.
#ifndef FLAG_POSIX_WINDOW_WAYLAND_PIXELS_H
#define FLAG_POSIX_WINDOW_WAYLAND_PIXELS_H

#include <string>

#include <SDL.h>

#include "window/window_frame.h"

// Takes the Wayland surface of `window` to show. On failure, says why in
// `reason` and changes nothing.
bool open_wayland_pixels(SDL_Window* window, std::string& reason);

// The buffers at this size in pixels; the run fails where they cannot be made.
window_pixels make_wayland_pixels(int width, int height);

// The buffer to draw the next frame in, holding the last frame drawn.
window_pixels next_wayland_pixels();

// Hands the compositor the buffer drawn in, with `changed` the part that changed.
void show_wayland_pixels(const screen_area& changed);

// Gives back the buffers and all the rest; SDL's window is left as it was.
void close_wayland_pixels();

#endif
