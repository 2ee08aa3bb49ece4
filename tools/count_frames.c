// Loaded into the demo by scripts/measure.sh (built as count_frames.so): counts the frames handed to the
// window's surface and, at the end of the run, writes how many there were and
// the seconds from the first to the last to the file FLAG_FRAME_COUNT names.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long frames;
static struct timespec first, last;

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count)
{
    static int (*update)(void*, const void*, int);
    if (!update)
        update = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    clock_gettime(CLOCK_MONOTONIC, &last);
    if (frames++ == 0)
        first = last;
    return update(window, rects, count);
}

__attribute__((destructor)) static void write_count(void)
{
    const char* name = getenv("FLAG_FRAME_COUNT");
    // Other programs of the run (the timer around the demo) show no frames.
    FILE* out = name && frames ? fopen(name, "w") : NULL;
    if (!out)
        return;
    fprintf(out, "%ld %f\n", frames, (double)(last.tv_sec - first.tv_sec) + (last.tv_nsec - first.tv_nsec) / 1e9);
    fclose(out);
}
