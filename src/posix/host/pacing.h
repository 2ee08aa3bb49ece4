// Holds a display's presents to the refresh rate of mode 13h, or to a slower
// rate of the user's choosing. Frames beyond what a screen can show are never
// seen, and dropping them unevenly makes the wave strobe instead of waving;
// slower, every frame is still shown, each for longer.
#ifndef FLAG_POSIX_HOST_PACING_H
#define FLAG_POSIX_HOST_PACING_H

// Frames a second, 1 to 70; 70 until set.
void pace_at(int frames_per_second);

// Sleeps until one frame time after the previous present. A break cuts the
// sleep short.
void pace_frame();

// Forgets the previous present: the next frame goes out at once.
void stop_pacing();

#endif
