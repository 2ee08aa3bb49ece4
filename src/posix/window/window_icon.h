// The program's icon from its own picture: the smallest square around the
// flag, the background made transparent, each icon pixel the average of the
// picture's pixels it covers. The window takes it from its first frame; the
// installed icons are cut the same way from the same frame.
#ifndef FLAG_POSIX_WINDOW_WINDOW_ICON_H
#define FLAG_POSIX_WINDOW_WINDOW_ICON_H

#include <stdint.h>

#include <vector>

// `rgba` is `width` x `height` pixels of 8-bit red, green, blue and alpha,
// rows from the top; the background is the colour of its top left corner.
// The icon is `size` x `size` pixels of the same kind, all transparent where
// the picture shows no flag.
std::vector<uint8_t> square_icon(const uint8_t* rgba, int width, int height, int size);

#endif
