/*
 * Draws frames into shared memory and hands them to the compositor on SDL's own Wayland connection
 * and surface. Opening binds the compositor's shared memory interface; making buffers maps one
 * block and cuts two from it. For each frame, `next_wayland_pixels` picks a buffer and
 * `show_wayland_pixels` commits that same one, the choice passing between them in `way.drawing`,
 * so they must be called in that order and after the buffers are made. Because a frame may redraw
 * just part of the picture, each buffer records the area it has missed, which is copied over
 * before it is drawn in again.
 */
#include "window/wayland_pixels.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include <SDL_syswm.h>
#include <wayland-client.h>

#include "host/failure.h"

// One of two buffers, each held by the compositor from the frame it is shown
// with until the compositor lets it go.
struct shared_buffer {
    wl_buffer* buffer;
    uint32_t* pixels;
    // Set when the buffer is committed, cleared by `note_released`.
    bool held;
    screen_area behind;  // where it lags behind the frame last drawn
};

static struct wayland_state {
    SDL_Window* window;
    wl_display* display;
    wl_surface* surface;
    wl_event_queue* queue;
    wl_registry* registry;
    wl_shm* shm;
    void* memory;
    size_t memory_size;
    int width, height;
    shared_buffer buffers[2];
    int drawn;    // the buffer the last frame was drawn in, or -1
    int drawing;  // the buffer of the frame being drawn
} way;

// Runs inside the roundtrip in `open_wayland_pixels`, once for each global announced; the first
// wl_shm is kept.
static void note_global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (!way.shm && strcmp(interface, wl_shm_interface.name) == 0)
        way.shm = (wl_shm*)wl_registry_bind(registry, name, &wl_shm_interface, 1);
}

static void note_global_removed(void*, wl_registry*, uint32_t) {}

static const wl_registry_listener registry_listener = {note_global, note_global_removed};

bool open_wayland_pixels(SDL_Window* window, std::string& reason)
{
    SDL_SysWMinfo info;
    // SDL reads the version from the struct, so it must be filled in before the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) {
        reason = "the window is not on Wayland";
        return false;
    }
    way.window = window;
    way.display = info.info.wl.display;
    way.surface = info.info.wl.surface;
    // Our objects' events go to a queue of our own, so that SDL's dispatching
    // and ours never take each other's.
    way.queue = wl_display_create_queue(way.display);
    // A new proxy inherits the queue of the one that created it. Through the wrapper the registry,
    // and what is bound from it, start on our queue, while the display itself stays on SDL's.
    wl_display* on_our_queue = (wl_display*)wl_proxy_create_wrapper(way.display);
    if (!way.queue || !on_our_queue) {
        if (on_our_queue)
            wl_proxy_wrapper_destroy(on_our_queue);
        close_wayland_pixels();
        reason = "out of memory";
        return false;
    }
    wl_proxy_set_queue((wl_proxy*)on_our_queue, way.queue);
    way.registry = wl_display_get_registry(on_our_queue);
    wl_proxy_wrapper_destroy(on_our_queue);
    wl_registry_add_listener(way.registry, &registry_listener, nullptr);
    // The globals arrive during this roundtrip, so `way.shm` still null afterwards means none was
    // offered.
    if (wl_display_roundtrip_queue(way.display, way.queue) < 0 || !way.shm) {
        close_wayland_pixels();
        reason = "the compositor shares no memory";
        return false;
    }
    return true;
}

static void note_released(void* data, wl_buffer*)
{
    ((shared_buffer*)data)->held = false;
}

static const wl_buffer_listener buffer_listener = {note_released};

static void release_buffers()
{
    for (shared_buffer& b : way.buffers)
        if (b.buffer)
            wl_buffer_destroy(b.buffer);
    if (way.memory)
        munmap(way.memory, way.memory_size);
    for (shared_buffer& b : way.buffers)
        b = shared_buffer{};
    way.memory = nullptr;
}

// The smallest rectangle holding both areas, where width 0 means empty. {10, 20, 30, 40} and {50,
// 10, 20, 20} give {10, 10, 60, 50}.
static screen_area both(const screen_area& a, const screen_area& b)
{
    if (a.width == 0)
        return b;
    if (b.width == 0)
        return a;
    int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// Both buffers in one piece of shared memory. Says why where it cannot.
static bool make_buffers(int width, int height, std::string& why)
{
    release_buffers();
    const int pitch = width * 4;
    const size_t size = (size_t)pitch * height;
    int memory = memfd_create("flag-window", MFD_CLOEXEC);
    if (memory < 0 || ftruncate(memory, (off_t)(2 * size)) != 0) {
        why = strerror(errno);
        if (memory >= 0)
            close(memory);
        return false;
    }
    void* mapped = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (mapped == MAP_FAILED) {
        why = strerror(errno);
        close(memory);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(way.shm, memory, (int32_t)(2 * size));
    for (int n = 0; n < 2; n++) {
        shared_buffer& b = way.buffers[n];
        // The offset in the pool equals the offset in our mapping below, so both sides see the
        // same pixels. At 640 x 480 the pitch is 2560 and the second buffer starts at byte
        // 1228800.
        b.buffer = wl_shm_pool_create_buffer(pool, (int32_t)(n * size), width, height, pitch, WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
        b.pixels = (uint32_t*)((uint8_t*)mapped + n * size);
        // A new buffer holds no frame yet, so it lags everywhere.
        b.behind = {0, 0, width, height};
    }
    // The buffers keep the pool's memory alive, and the mapping outlasts its descriptor.
    wl_shm_pool_destroy(pool);
    close(memory);
    way.memory = mapped;
    way.memory_size = 2 * size;
    way.width = width;
    way.height = height;
    way.drawn = -1;
    return true;
}

window_pixels make_wayland_pixels(int width, int height)
{
    std::string why;
    if (!make_buffers(width, height, why))
        fail("cannot draw the picture: " + why);
    // The first buffer, which `next_wayland_pixels` also picks while `way.drawn` is -1.
    return {way.buffers[0].pixels, width * 4};
}

// The last frame's buffer where the compositor has let it go; else the other,
// brought up to the last frame; else, with both held, the last frame's all
// the same, so that no frame waits on the compositor.
window_pixels next_wayland_pixels()
{
    // Runs the release events already queued, without blocking, so that `held` is current before
    // the choice.
    wl_display_dispatch_queue_pending(way.display, way.queue);
    if (way.drawn < 0) {
        way.drawing = 0;
    } else {
        shared_buffer& last = way.buffers[way.drawn];
        shared_buffer& other = way.buffers[1 - way.drawn];
        way.drawing = last.held && !other.held ? 1 - way.drawn : way.drawn;
        if (way.drawing != way.drawn) {
            const screen_area& lag = other.behind;
            for (int y = lag.y; y < lag.y + lag.height; y++)
                memcpy(other.pixels + (size_t)y * way.width + lag.x, last.pixels + (size_t)y * way.width + lag.x,
                       (size_t)lag.width * 4);
        }
    }
    // About to hold the newest frame, this buffer lags nowhere.
    way.buffers[way.drawing].behind = {0, 0, 0, 0};
    return {way.buffers[way.drawing].pixels, way.width * 4};
}

void show_wayland_pixels(const screen_area& changed)
{
    shared_buffer& shown = way.buffers[way.drawing];
    shared_buffer& other = way.buffers[1 - way.drawing];
    // The lag adds up while one buffer is used repeatedly: changes in rows 10 to 20, then 50 to
    // 60, leave the other behind in rows 10 to 60.
    other.behind = both(other.behind, changed);
    way.drawn = way.drawing;
    wl_surface_attach(way.surface, shown.buffer, 0, 0);
    // Older surfaces take damage in surface coordinates, which can differ from buffer pixels, so
    // there the whole surface is marked.
    if (wl_proxy_get_version((wl_proxy*)way.surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
        wl_surface_damage_buffer(way.surface, changed.x, changed.y, changed.width, changed.height);
    else
        wl_surface_damage(way.surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(way.surface);
    shown.held = true;
    wl_display_flush(way.display);
}

// Also clears up after a failed opening, hence the null checks. The queue goes last, after the
// objects whose events it carries.
void close_wayland_pixels()
{
    release_buffers();
    if (way.shm)
        wl_shm_destroy(way.shm);
    if (way.registry)
        wl_registry_destroy(way.registry);
    if (way.queue)
        wl_event_queue_destroy(way.queue);
    way = wayland_state{};
}
