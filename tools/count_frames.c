// Loaded into the demo by scripts/measure.sh and scripts/measure-wayland.sh
// (built as count_frames.so): counts the frames handed to the window's surface under X11, or committed to
// the Wayland compositor in the window's own buffers, into the file
// FLAG_FRAME_COUNT names: one 64-bit count, in memory shared with the file, so
// that a script reads it while the demo runs and a run ended by a signal has
// counted all the same.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

static volatile int64_t* frames;

__attribute__((constructor)) static void open_count(void)
{
    const char* name = getenv("FLAG_FRAME_COUNT");
    int file = name ? open(name, O_RDWR | O_CREAT, 0644) : -1;
    if (file < 0)
        return;
    void* shared = ftruncate(file, sizeof *frames) == 0
                       ? mmap(NULL, sizeof *frames, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0)
                       : MAP_FAILED;
    close(file);
    if (shared != MAP_FAILED)
        frames = (volatile int64_t*)shared;
}

static void count_frame(void)
{
    if (frames)
        ++*frames;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count)
{
    static int (*update)(void*, const void*, int);
    if (!update)
        update = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    count_frame();
    return update(window, rects, count);
}

static int note_program(struct dl_phdr_info* info, size_t size, void* base)
{
    (void)size;
    Dl_info program;
    if (dladdr(info->dlpi_phdr, &program))
        *(void**)base = program.dli_fbase;
    return 1;  // the first object is the program itself
}

// The demo flushes once for each frame it commits; SDL's own flushes, from
// its library, are no frames.
int wl_display_flush(void* display)
{
    static int (*flush)(void*);
    static void* program_base;
    if (!flush) {
        flush = (int (*)(void*))dlsym(RTLD_NEXT, "wl_display_flush");
        dl_iterate_phdr(note_program, &program_base);
    }
    Dl_info caller;
    if (dladdr(__builtin_return_address(0), &caller) && caller.dli_fbase == program_base)
        count_frame();
    return flush(display);
}
