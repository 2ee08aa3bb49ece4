// A window through SDL2, full screen or beside others: the 320 x 200 picture
// at the 4:3 shape of a VGA monitor, centred, as large as the window allows.
// Alt+Enter switches between the two, as in a DOS emulator's window.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "breaks.h"
#include "display.h"
#include "failure.h"
#include "pacing.h"
#include "window_picture.h"
#include "window_scaler.h"

static struct window_state {
    SDL_Window* window;
    // With graphics hardware: a renderer, the picture as a texture and scaled
    // by it.
    SDL_Renderer* renderer;
    SDL_Texture* picture_texture;  // 320 x 200, one texel per pixel
    SDL_Texture* scaled_texture;   // a whole multiple of 320 x 200
    window_layout layout;
    // Without: the window's own pixels, drawn by the processor, through a
    // copy where they are not 32-bit ARGB.
    SDL_Surface* surface;
    SDL_Surface* argb_copy;
    bool pixels_lost;
    int output_width, output_height;
    std::deque<uint16_t> keystrokes;
    bool closed;
    bool full_screen;
    // Where no window manager runs, full screen is a borderless window the
    // desktop's size: asked for full screen, SDL would wait in vain for one
    // to answer, both on the way in and on the way out.
    bool ask_for_full_screen;
    SDL_Rect desktop;
} shown;

static void no_log(void*, int, SDL_LogPriority, const char*)
{
}

// The window system may drop what the window showed: covered and uncovered,
// resized, hidden. Only the parts of the picture that change are drawn each
// frame, so the next one then draws all of it.
static int note_lost_pixels(void*, SDL_Event* event)
{
    if (event->type == SDL_WINDOWEVENT) {
        switch (event->window.event) {
        case SDL_WINDOWEVENT_EXPOSED: case SDL_WINDOWEVENT_SHOWN: case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            shown.pixels_lost = true;
        }
    }
    return 0;
}

// Xlib's own handler prints several lines and exits; a lost X server is one
// line and the end of the run.
static int lost_x_server(Display*)
{
    fputs("flag: lost the connection to the X server\n", stderr);
    _exit(1);
}

static void release_window()
{
    SDL_DelEventWatch(note_lost_pixels, nullptr);
    if (shown.argb_copy)
        SDL_FreeSurface(shown.argb_copy);
    if (shown.scaled_texture)
        SDL_DestroyTexture(shown.scaled_texture);
    if (shown.picture_texture)
        SDL_DestroyTexture(shown.picture_texture);
    if (shown.renderer)
        SDL_DestroyRenderer(shown.renderer);
    if (shown.window)
        SDL_DestroyWindow(shown.window);
    shown = window_state{};
    SDL_Quit();
}

// An OpenGL driver that rasterises on the processor (llvmpipe, softpipe,
// swrast) costs several cores for what SDL's own software renderer does on one.
static bool renders_in_software(SDL_Renderer* candidate)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(candidate, &info) != 0 || SDL_strncmp(info.name, "opengl", 6) != 0)
        return false;
    typedef const unsigned char* (*get_string_function)(unsigned int);
    const unsigned int gl_renderer = 0x1F01;
    get_string_function get_string = (get_string_function)SDL_GL_GetProcAddress("glGetString");
    const char* name = get_string ? (const char*)get_string(gl_renderer) : nullptr;
    return name && (SDL_strstr(name, "llvmpipe") || SDL_strstr(name, "softpipe") || SDL_strstr(name, "swrast"));
}

// Without a DRM device or NVIDIA's own, OpenGL could only rasterise on the
// processor, and setting it up costs half a second and tens of megabytes.
static bool graphics_hardware_present()
{
    return access("/dev/dri", F_OK) == 0 || access("/dev/nvidiactl", F_OK) == 0;
}

static bool give_up(std::string& reason)
{
    reason = SDL_GetError();
    release_window();
    return false;
}

// The client libraries under SDL print their own complaints (a Wayland socket
// that is not there, say) on stderr; the reason SDL gives is enough.
static bool init_video_quietly()
{
    fflush(stderr);
    int saved_stderr = dup(2);
    int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_stderr >= 0 && null_device >= 0)
        dup2(null_device, 2);
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (saved_stderr >= 0 && null_device >= 0)
        dup2(saved_stderr, 2);
    if (null_device >= 0)
        close(null_device);
    if (saved_stderr >= 0)
        close(saved_stderr);
    return started;
}

// The drivers that put a window on a screen someone sees, each tried only
// where its display is there to be found. SDL_VIDEODRIVER, where set, decides
// alone.
static bool start_video()
{
    if (getenv("SDL_VIDEODRIVER"))
        return init_video_quietly();
    struct candidate {
        const char* driver;
        const char* needs_variable;
        const char* what;
    };
    const candidate candidates[] = {
        {"wayland", "WAYLAND_DISPLAY", "Wayland display"},
        {"x11", "DISPLAY", "X display"},
        {"KMSDRM", nullptr, nullptr},
    };
    std::string reasons;
    bool display_named = false;
    for (const candidate& c : candidates) {
        const char* named = c.needs_variable ? getenv(c.needs_variable) : nullptr;
        if (c.needs_variable && !(named && *named))
            continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, c.driver);
        if (init_video_quietly())
            return true;
        if (c.needs_variable) {
            display_named = true;
            reasons += std::string(reasons.empty() ? "" : "; ") + "cannot open " + c.what + " \"" + named + "\"";
        } else if (!display_named) {
            reasons = "no display is set and the console cannot show graphics";
        }
    }
    SDL_SetError("%s", reasons.c_str());
    return false;
}

// On X11, a window manager announces itself with a window named on the root
// that names itself in turn.
static bool x_window_manager_runs(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    Display* x = info.info.x11.display;
    Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    auto named_window = [&](Window on, Window& named) {
        Atom type;
        int format;
        unsigned long count, left;
        unsigned char* data = nullptr;
        bool found = XGetWindowProperty(x, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data) ==
                         Success &&
                     type == XA_WINDOW && format == 32 && count == 1;
        if (found)
            named = *(Window*)data;
        if (data)
            XFree(data);
        return found;
    };
    Window named = None, itself = None;
    return named_window(DefaultRootWindow(x), named) && named_window(named, itself) && itself == named;
}

static SDL_Rect windowed_place()
{
    window_size size = windowed_size(shown.desktop.w, shown.desktop.h);
    return {shown.desktop.x + (shown.desktop.w - size.width) / 2, shown.desktop.y + (shown.desktop.h - size.height) / 2,
            size.width, size.height};
}

// With no window manager nobody else gives the window the keyboard.
static void take_keyboard()
{
    SDL_RaiseWindow(shown.window);
    SDL_SetWindowInputFocus(shown.window);
}

static void show_full_screen(bool full_screen)
{
    shown.full_screen = full_screen;
    if (full_screen) {
        SDL_SetWindowResizable(shown.window, SDL_FALSE);
        SDL_SetWindowBordered(shown.window, SDL_FALSE);
        if (shown.ask_for_full_screen) {
            SDL_SetWindowFullscreen(shown.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_SetWindowPosition(shown.window, shown.desktop.x, shown.desktop.y);
            SDL_SetWindowSize(shown.window, shown.desktop.w, shown.desktop.h);
        }
    } else {
        if (shown.ask_for_full_screen)
            SDL_SetWindowFullscreen(shown.window, 0);
        SDL_Rect place = windowed_place();
        SDL_SetWindowBordered(shown.window, SDL_TRUE);
        SDL_SetWindowResizable(shown.window, SDL_TRUE);
        SDL_SetWindowSize(shown.window, place.w, place.h);
        SDL_SetWindowPosition(shown.window, place.x, place.y);
    }
    SDL_ShowCursor(full_screen ? SDL_DISABLE : SDL_ENABLE);
    take_keyboard();
}

static bool window_open(const settings& chosen, std::string& reason)
{
    SDL_LogSetOutputFunction(no_log, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The window takes keys, never text, so Xlib's input method need not
    // read and parse the locale's table of compose sequences (half a
    // megabyte, and a third of the time SDL takes to start) on the way to
    // the first frame.
    setenv("XCOMPOSEFILE", "/dev/null", 1);
    if (!start_video())
        return give_up(reason);
    bool on_x11 = SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    if (on_x11)
        XSetIOErrorHandler(lost_x_server);

    if (SDL_GetDisplayBounds(0, &shown.desktop) != 0)
        return give_up(reason);
    // Made ready for OpenGL from the start where it may be used, so that
    // choosing the renderer does not replace the window under events already
    // sent to it. Created hidden, at the desktop's own size and place, and
    // shown once it is known how full screen is asked for.
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI;
    const SDL_Rect& at = shown.desktop;
    bool try_accelerated = graphics_hardware_present();
    if (try_accelerated)
        shown.window = SDL_CreateWindow("flag", at.x, at.y, at.w, at.h, flags | SDL_WINDOW_OPENGL);
    if (!shown.window)
        shown.window = SDL_CreateWindow("flag", at.x, at.y, at.w, at.h, flags);
    if (!shown.window)
        return give_up(reason);
    shown.ask_for_full_screen = !on_x11 || x_window_manager_runs(shown.window);
    if (shown.ask_for_full_screen) {
        // SDL waits after each full-screen request until the window manager
        // has moved or resized the window, for as long as 100 ms; asked from
        // the window's size beside others, the answer is seen at once, both
        // here and on the way out.
        SDL_Rect place = windowed_place();
        SDL_SetWindowSize(shown.window, place.w, place.h);
        SDL_SetWindowPosition(shown.window, place.x, place.y);
    }
    show_full_screen(!chosen.windowed);
    SDL_ShowWindow(shown.window);
    take_keyboard();

    if (try_accelerated)
        shown.renderer = SDL_CreateRenderer(shown.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC |
                                                                  SDL_RENDERER_TARGETTEXTURE);
    if (shown.renderer && renders_in_software(shown.renderer)) {
        SDL_DestroyRenderer(shown.renderer);
        shown.renderer = nullptr;
    }
    if (shown.renderer) {
        shown.picture_texture = SDL_CreateTexture(shown.renderer, SDL_PIXELFORMAT_ARGB8888,
                                                  SDL_TEXTUREACCESS_STREAMING, frame_width, frame_height);
        if (!shown.picture_texture)
            return give_up(reason);
        SDL_SetTextureScaleMode(shown.picture_texture, SDL_ScaleModeNearest);
        SDL_SetRenderDrawColor(shown.renderer, 0, 0, 0, 255);
        SDL_RenderClear(shown.renderer);
        SDL_RenderPresent(shown.renderer);
    } else {
        // The window's own framebuffer then, not an OpenGL texture in its place.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Made now, so that a window without one fails here; the first frame
        // paints all of it, black around the picture.
        if (!SDL_GetWindowSurface(shown.window))
            return give_up(reason);
        SDL_AddEventWatch(note_lost_pixels, nullptr);
    }
    return true;
}

// Whole factors first, each axis its own, then one smooth pass down: every
// pixel keeps a crisp edge and all come out the same size.
static void lay_out(int width, int height)
{
    shown.output_width = width;
    shown.output_height = height;
    window_layout previous = shown.layout;
    shown.layout = lay_out_window(width, height);
    if (shown.scaled_texture &&
        (previous.scaled_width != shown.layout.scaled_width || previous.scaled_height != shown.layout.scaled_height)) {
        SDL_DestroyTexture(shown.scaled_texture);
        shown.scaled_texture = nullptr;
    }
    if (!shown.scaled_texture) {
        shown.scaled_texture = SDL_CreateTexture(shown.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           shown.layout.scaled_width, shown.layout.scaled_height);
        if (!shown.scaled_texture)
            fail(std::string("cannot scale the picture: ") + SDL_GetError());
        SDL_SetTextureScaleMode(shown.scaled_texture, SDL_ScaleModeLinear);
    }
}

static void convert_picture(const uint8_t* picture, const colour_table& colours)
{
    void* pixels;
    int pitch;
    if (SDL_LockTexture(shown.picture_texture, nullptr, &pixels, &pitch) != 0)
        fail(std::string("cannot draw the picture: ") + SDL_GetError());
    picture_to_argb(picture, colours, (uint32_t*)pixels, pitch);
    SDL_UnlockTexture(shown.picture_texture);
}

static void present_through_renderer(const uint8_t* picture, const colour_table& colours)
{
    int width, height;
    SDL_GetRendererOutputSize(shown.renderer, &width, &height);
    if (width != shown.output_width || height != shown.output_height)
        lay_out(width, height);
    convert_picture(picture, colours);

    SDL_Rect target = {shown.layout.x, shown.layout.y, shown.layout.width, shown.layout.height};
    SDL_Texture* drawn = shown.picture_texture;
    if (shown.layout.scaled_width != target.w || shown.layout.scaled_height != target.h) {
        SDL_SetRenderTarget(shown.renderer, shown.scaled_texture);
        SDL_RenderCopy(shown.renderer, shown.picture_texture, nullptr, nullptr);
        SDL_SetRenderTarget(shown.renderer, nullptr);
        drawn = shown.scaled_texture;
    }
    SDL_SetRenderDrawColor(shown.renderer, 0, 0, 0, 255);
    SDL_RenderClear(shown.renderer);
    SDL_RenderCopy(shown.renderer, drawn, nullptr, &target);
    SDL_RenderPresent(shown.renderer);
}

static bool argb_pixels(const SDL_PixelFormat* format)
{
    return format->BytesPerPixel == 4 && format->Rmask == 0xFF0000 && format->Gmask == 0xFF00 && format->Bmask == 0xFF;
}

static void lay_out_surface(SDL_Surface* surface)
{
    shown.surface = surface;
    shown.output_width = surface->w;
    shown.output_height = surface->h;
    if (shown.argb_copy)
        SDL_FreeSurface(shown.argb_copy);
    shown.argb_copy = nullptr;
    if (!argb_pixels(surface->format)) {
        shown.argb_copy = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!shown.argb_copy)
            fail(std::string("cannot draw the picture: ") + SDL_GetError());
    }
    lay_out_window_pixels(surface->w, surface->h);
}

// Only the part of the screen that changed is handed over: the flag's rows and
// columns, not the black around it.
static void present_on_surface(const uint8_t* picture, const colour_table& colours)
{
    SDL_Surface* surface = SDL_GetWindowSurface(shown.window);
    if (!surface)
        fail(std::string("cannot draw the picture: ") + SDL_GetError());
    if (surface != shown.surface || surface->w != shown.output_width || surface->h != shown.output_height)
        lay_out_surface(surface);
    else if (shown.pixels_lost)
        repaint_window_pixels();
    shown.pixels_lost = false;

    SDL_Surface* drawn = shown.argb_copy ? shown.argb_copy : surface;
    screen_area area = draw_window_pixels(picture, colours, (uint32_t*)drawn->pixels, drawn->pitch);
    if (area.width == 0)
        return;
    SDL_Rect changed = {area.x, area.y, area.width, area.height};
    if (shown.argb_copy) {
        SDL_Rect target = changed;
        SDL_BlitSurface(shown.argb_copy, &changed, surface, &target);
    }
    SDL_UpdateWindowSurfaceRects(shown.window, &changed, 1);
}

static void window_present(const uint8_t* picture, const colour_table& colours)
{
    if (shown.renderer)
        present_through_renderer(picture, colours);
    else
        present_on_surface(picture, colours);
    pace_frame();
}

// Modifier and lock keys pressed alone make no keystroke.
static bool makes_keystroke(const SDL_Keysym& key)
{
    switch (key.scancode) {
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE: case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR: case SDL_SCANCODE_SCROLLLOCK:
        return false;
    default:
        return key.sym != SDLK_MODE;
    }
}

static bool switches_full_screen(const SDL_KeyboardEvent& key)
{
    return (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT);
}

static void take_event(const SDL_Event& event)
{
    if (event.type == SDL_KEYDOWN && switches_full_screen(event.key)) {
        if (!event.key.repeat)
            show_full_screen(!shown.full_screen);
    } else if (event.type == SDL_KEYDOWN && makes_keystroke(event.key.keysym)) {
        uint16_t character = event.key.keysym.sym < 0x80 ? (uint16_t)event.key.keysym.sym : 0;
        shown.keystrokes.push_back((uint16_t)((event.key.keysym.scancode & 0xFF) << 8 | character));
    } else if (event.type == SDL_QUIT ||
               (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        shown.closed = true;
    } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED && shown.full_screen &&
               !shown.ask_for_full_screen) {
        // Uncovered, as when a window above it has gone: with no window
        // manager the keyboard would stay with nobody.
        take_keyboard();
    }
}

static int16_t window_key_waiting()
{
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        take_event(event);
    return shown.keystrokes.empty() && !shown.closed ? 0 : -1;
}

// A closed window ends the run like a key, with no keystroke to take.
static uint16_t window_read_key()
{
    const int break_check_milliseconds = 100;
    while (shown.keystrokes.empty() && !shown.closed && !pending_break()) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, break_check_milliseconds))
            take_event(event);
    }
    if (shown.keystrokes.empty())
        return 0;
    uint16_t keystroke = shown.keystrokes.front();
    shown.keystrokes.pop_front();
    return keystroke;
}

static void window_close()
{
    release_window();
}

const display window_display = {window_open, window_present, window_key_waiting, window_read_key, window_close};
