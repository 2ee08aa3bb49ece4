// Holds a display's presents to the refresh rate of mode 13h. Frames beyond
// what a screen can show are never seen, and dropping them unevenly makes the
// wave strobe instead of waving.
#ifndef FLAG_POSIX_PACING_H
#define FLAG_POSIX_PACING_H

// Sleeps until one frame time after the previous present: at most 70 frames a
// second. A break cuts the sleep short.
void pace_frame();

// Forgets the previous present: the next frame goes out at once.
void stop_pacing();

#endif
