// A picture file made into the flag's cloth: read once, from one open file,
// by each format's own library a row at a time, so that what is held stays
// small whatever the picture.
#ifndef FLAG_POSIX_READING_IMAGE_FILE_H
#define FLAG_POSIX_READING_IMAGE_FILE_H

#include <stdio.h>

#include <string>

#include "weaving.h"

// Larger pictures are refused from the size in their header, before any of
// them is decoded; wider ones too, as a row of them is held while it is read.
const long most_picture_pixels = 50000000;
const long most_picture_width = 500000;

// The picture in the file at `path` ("-": standard input), a PNG, JPEG, GIF,
// BMP, WebP or SVG file (of an animated one, the first frame). False, with a
// few words in `why`, where it cannot be used.
bool cloth_from_file(const char* path, cloth& woven, std::string& why);

// The same from a file open to read from its start, called `name` in messages.
bool cloth_from_stream(FILE* file, const char* name, cloth& woven, std::string& why);

#endif
