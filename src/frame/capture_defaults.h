// A loop as it is recorded when nothing else is asked for, on every platform
// that records one: the frames shown before the key that ends the run, the
// hundredths of a second each is shown, and the size it is enlarged to.
#ifndef FLAG_FRAME_CAPTURE_DEFAULTS_H
#define FLAG_FRAME_CAPTURE_DEFAULTS_H

const long default_capture_frames = 12;
const int default_frame_delay = 2;
const int default_capture_width = 640, default_capture_height = 480;

#endif
