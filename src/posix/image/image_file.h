// A picture file made into the flag's cloth, decoded by SDL2_image.
#ifndef FLAG_POSIX_IMAGE_IMAGE_FILE_H
#define FLAG_POSIX_IMAGE_IMAGE_FILE_H

#include <string>

#include "weaving.h"

// Larger pictures are refused from the size in their header, before any of
// them is decoded: 50 million pixels take 200 MB once decoded.
const long most_picture_pixels = 50000000;

// The picture in the file at `path`, a PNG, JPEG, GIF, BMP or WebP file (of
// an animated one, the first frame). False, with a few words in `why`, where
// it cannot be used.
bool cloth_from_file(const char* path, cloth& woven, std::string& why);

#endif
