// A full-screen window through SDL2: the 320 x 200 picture at the 4:3 shape
// of a VGA monitor, centred, as large as the screen allows.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>

#include <SDL.h>
#include <X11/Xlib.h>

#include "display.h"
#include "window_picture.h"

static SDL_Window* window;
static SDL_Renderer* renderer;
static SDL_Texture* picture_texture;  // 320 x 200, one texel per pixel
static SDL_Texture* scaled_texture;   // a whole multiple of 320 x 200
static window_layout layout;
static int output_width, output_height;

static std::deque<uint16_t> keystrokes;
static bool window_closed;

static void no_log(void*, int, SDL_LogPriority, const char*)
{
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
    if (scaled_texture)
        SDL_DestroyTexture(scaled_texture);
    if (picture_texture)
        SDL_DestroyTexture(picture_texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    scaled_texture = picture_texture = nullptr;
    renderer = nullptr;
    window = nullptr;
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

static bool give_up(std::string& error)
{
    error = std::string("cannot open a window: ") + SDL_GetError();
    release_window();
    return false;
}

// The drivers that put a window on a screen someone sees, each tried only
// where its display is there to be found (an absent Wayland session makes its
// client library print). SDL_VIDEODRIVER, where set, decides alone.
static bool start_video()
{
    if (getenv("SDL_VIDEODRIVER"))
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    struct candidate {
        const char* driver;
        const char* needs_variable;
    };
    const candidate candidates[] = {{"wayland", "WAYLAND_DISPLAY"}, {"x11", "DISPLAY"}, {"KMSDRM", nullptr}};
    std::string errors;
    auto note_failure = [&](const char* driver, const std::string& why) {
        errors += std::string(errors.empty() ? "" : "; ") + driver + ": " + why;
    };
    for (const candidate& c : candidates) {
        if (c.needs_variable && !getenv(c.needs_variable)) {
            note_failure(c.driver, std::string(c.needs_variable) + " is not set");
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, c.driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        note_failure(c.driver, SDL_GetError());
    }
    SDL_SetError("%s", errors.c_str());
    return false;
}

static bool window_open(std::string& error)
{
    SDL_LogSetOutputFunction(no_log, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (!start_video())
        return give_up(error);
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        XSetIOErrorHandler(lost_x_server);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    // Created at the desktop's own size and place, so that it covers the
    // screen even where no window manager acts on the full-screen request.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0)
        return give_up(error);
    // Made ready for OpenGL from the start where it may be used, so that
    // choosing the renderer does not replace the window under events already
    // sent to it.
    const Uint32 flags = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI;
    bool try_accelerated = graphics_hardware_present();
    if (try_accelerated)
        window = SDL_CreateWindow("flag", bounds.x, bounds.y, bounds.w, bounds.h, flags | SDL_WINDOW_OPENGL);
    if (!window)
        window = SDL_CreateWindow("flag", bounds.x, bounds.y, bounds.w, bounds.h, flags);
    if (!window)
        return give_up(error);
    // With no window manager nobody else gives the window the keyboard.
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    if (try_accelerated)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC |
                                                      SDL_RENDERER_TARGETTEXTURE);
    if (renderer && renders_in_software(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (!renderer) {
        // The window's own framebuffer then, not an OpenGL texture in its place.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer)
        return give_up(error);
    picture_texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, video_width, video_height);
    if (!picture_texture)
        return give_up(error);
    SDL_SetTextureScaleMode(picture_texture, SDL_ScaleModeNearest);
    SDL_ShowCursor(SDL_DISABLE);

    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);

    keystrokes.clear();
    window_closed = false;
    output_width = output_height = 0;
    return true;
}

// Whole factors first, each axis its own, then one smooth pass down: every
// pixel keeps a crisp edge and all come out the same size.
static void lay_out(int width, int height)
{
    output_width = width;
    output_height = height;
    window_layout previous = layout;
    layout = lay_out_window(width, height);
    if (scaled_texture &&
        (previous.scaled_width != layout.scaled_width || previous.scaled_height != layout.scaled_height)) {
        SDL_DestroyTexture(scaled_texture);
        scaled_texture = nullptr;
    }
    if (!scaled_texture) {
        scaled_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           layout.scaled_width, layout.scaled_height);
        if (!scaled_texture)
            fail(std::string("cannot scale the picture: ") + SDL_GetError());
        SDL_SetTextureScaleMode(scaled_texture, SDL_ScaleModeLinear);
    }
}

static void convert_picture(const uint8_t* picture, const colour_table& colours)
{
    void* pixels;
    int pitch;
    if (SDL_LockTexture(picture_texture, nullptr, &pixels, &pitch) != 0)
        fail(std::string("cannot draw the picture: ") + SDL_GetError());
    picture_to_argb(picture, colours, (uint32_t*)pixels, pitch);
    SDL_UnlockTexture(picture_texture);
}

static void window_present(const uint8_t* picture, const colour_table& colours)
{
    int width, height;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    if (width != output_width || height != output_height)
        lay_out(width, height);
    convert_picture(picture, colours);

    SDL_Rect target = {layout.x, layout.y, layout.width, layout.height};
    SDL_Texture* shown = picture_texture;
    if (layout.scaled_width != target.w || layout.scaled_height != target.h) {
        SDL_SetRenderTarget(renderer, scaled_texture);
        SDL_RenderCopy(renderer, picture_texture, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        shown = scaled_texture;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, shown, nullptr, &target);
    SDL_RenderPresent(renderer);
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

static void take_event(const SDL_Event& event)
{
    if (event.type == SDL_KEYDOWN && makes_keystroke(event.key.keysym)) {
        uint16_t character = event.key.keysym.sym < 0x80 ? (uint16_t)event.key.keysym.sym : 0;
        keystrokes.push_back((uint16_t)((event.key.keysym.scancode & 0xFF) << 8 | character));
    } else if (event.type == SDL_QUIT ||
               (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        window_closed = true;
    }
}

static int16_t window_key_waiting()
{
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        take_event(event);
    return keystrokes.empty() && !window_closed ? 0 : -1;
}

// A closed window ends the run like a key, with no keystroke to take.
static uint16_t window_read_key()
{
    const int break_check_milliseconds = 100;
    while (keystrokes.empty() && !window_closed && !pending_break()) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, break_check_milliseconds))
            take_event(event);
    }
    if (keystrokes.empty())
        return 0;
    uint16_t keystroke = keystrokes.front();
    keystrokes.pop_front();
    return keystroke;
}

static void window_close()
{
    release_window();
}

const display window_display = {window_open, window_present, window_key_waiting, window_read_key, window_close};
