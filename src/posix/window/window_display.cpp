// A window through SDL2, full screen or beside others: the 320 x 200 picture
// at the 4:3 shape of a VGA monitor, centred, as large as the window allows.
// Alt+Enter switches between the two, as in a DOS emulator's window.
#include <stdio.h>

#include <deque>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "host/breaks.h"
#include "display.h"
#include "host/failure.h"
#include "host/pacing.h"
#include "window/argb_picture.h"
#include "window/sdl_video.h"
#include "window/window_icon.h"
#include "layout/picture_layout.h"
#include "window/wayland_pixels.h"
#include "window/window_frame.h"
#include "window/window_watchdog.h"
#include "window/window_x_errors.h"

static struct window_state {
    SDL_Window* window;
    // With graphics hardware: a renderer, the picture as a texture and scaled
    // by it.
    SDL_Renderer* renderer;
    SDL_Texture* picture_texture;  // 320 x 200, one texel per pixel
    SDL_Texture* scaled_texture;   // a whole multiple of 320 x 200
    picture_layout layout;
    // Without: the window's own pixels, drawn by the processor, through a
    // copy where they are not 32-bit ARGB.
    SDL_Surface* surface;
    SDL_Surface* argb_copy;
    bool pixels_lost;
    // On Wayland without graphics hardware: buffers of shared memory instead.
    bool wayland_buffers;
    int output_width, output_height;  // the renderer's
    std::deque<uint16_t> keystrokes;
    bool closed;
    bool full_screen;
    bool on_x11;
    bool icon_set;
    // Where no window manager runs, full screen is a borderless window the
    // desktop's size: asked for full screen, SDL would wait in vain for one
    // to answer, both on the way in and on the way out.
    bool ask_for_full_screen;
    SDL_Rect desktop;
} win;

// The window system may drop what the window showed: covered and uncovered,
// resized, hidden. Only the parts of the picture that change are drawn each
// frame, so the next one then draws all of it.
static int note_lost_pixels(void*, SDL_Event* event)
{
    if (event->type == SDL_WINDOWEVENT) {
        switch (event->window.event) {
        case SDL_WINDOWEVENT_EXPOSED: case SDL_WINDOWEVENT_SHOWN: case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            win.pixels_lost = true;
        }
    }
    return 0;
}

static void release_window()
{
    SDL_DelEventWatch(note_lost_pixels, nullptr);
    if (win.wayland_buffers)
        close_wayland_pixels();
    if (win.argb_copy)
        SDL_FreeSurface(win.argb_copy);
    if (win.scaled_texture)
        SDL_DestroyTexture(win.scaled_texture);
    if (win.picture_texture)
        SDL_DestroyTexture(win.picture_texture);
    if (win.renderer)
        SDL_DestroyRenderer(win.renderer);
    if (win.window)
        SDL_DestroyWindow(win.window);
    win = window_state{};
    forget_window_pixels();
    SDL_Quit();
    stop_watchdog();
}

static bool give_up(std::string& reason)
{
    reason = SDL_GetError();
    release_window();
    return false;
}

static Window x11_window_of(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.window : None;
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
    window_size size = windowed_size(win.desktop.w, win.desktop.h);
    return {win.desktop.x + (win.desktop.w - size.width) / 2, win.desktop.y + (win.desktop.h - size.height) / 2,
            size.width, size.height};
}

// With no window manager nobody else gives the window the keyboard.
static void take_keyboard()
{
    SDL_RaiseWindow(win.window);
    SDL_SetWindowInputFocus(win.window);
}

static void show_full_screen(bool full_screen)
{
    win.full_screen = full_screen;
    if (full_screen) {
        SDL_SetWindowResizable(win.window, SDL_FALSE);
        // A Wayland compositor takes a full-screen window's decorations away
        // itself; taken away first, SDL keeps the window at its size beside
        // others.
        if (win.on_x11)
            SDL_SetWindowBordered(win.window, SDL_FALSE);
        if (win.ask_for_full_screen) {
            SDL_SetWindowFullscreen(win.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_SetWindowPosition(win.window, win.desktop.x, win.desktop.y);
            SDL_SetWindowSize(win.window, win.desktop.w, win.desktop.h);
        }
    } else {
        if (win.ask_for_full_screen)
            SDL_SetWindowFullscreen(win.window, 0);
        SDL_Rect place = windowed_place();
        SDL_SetWindowBordered(win.window, SDL_TRUE);
        SDL_SetWindowResizable(win.window, SDL_TRUE);
        SDL_SetWindowSize(win.window, place.w, place.h);
        SDL_SetWindowPosition(win.window, place.x, place.y);
    }
    SDL_ShowCursor(full_screen ? SDL_DISABLE : SDL_ENABLE);
    take_keyboard();
}

static bool window_open(const settings& chosen, std::string& reason)
{
    if (!start_sdl_video())
        return give_up(reason);
    start_watchdog();
    win.on_x11 = SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    const bool on_x11 = win.on_x11;
    if (on_x11)
        report_x_errors_in_one_line(None);

    if (SDL_GetDisplayBounds(0, &win.desktop) != 0)
        return give_up(reason);
    // Made ready for OpenGL from the start where it may be used, so that
    // choosing the renderer does not replace the window under events already
    // sent to it. Created hidden, at the desktop's own size and place, and
    // shown once it is known how full screen is asked for.
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI;
    const SDL_Rect& at = win.desktop;
    // Elsewhere than on X11 and Wayland SDL has no way to the window's own
    // pixels but OpenGL, so it is used even where it rasterises on the
    // processor.
    const bool on_wayland = SDL_strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
    bool try_accelerated = graphics_hardware_present() || (!on_x11 && !on_wayland);
    if (try_accelerated)
        win.window = SDL_CreateWindow("flag", at.x, at.y, at.w, at.h, flags | SDL_WINDOW_OPENGL);
    if (!win.window)
        win.window = SDL_CreateWindow("flag", at.x, at.y, at.w, at.h, flags);
    if (!win.window)
        return give_up(reason);
    if (on_x11)
        report_x_errors_in_one_line(x11_window_of(win.window));
    win.ask_for_full_screen = !on_x11 || x_window_manager_runs(win.window);
    if (win.ask_for_full_screen) {
        // SDL waits after each full-screen request until the window manager
        // has moved or resized the window, for as long as 100 ms; asked from
        // the window's size beside others, the answer is seen at once, both
        // here and on the way out.
        SDL_Rect place = windowed_place();
        SDL_SetWindowSize(win.window, place.w, place.h);
        SDL_SetWindowPosition(win.window, place.x, place.y);
    }
    show_full_screen(!chosen.windowed);
    SDL_ShowWindow(win.window);
    take_keyboard();

    if (try_accelerated)
        win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC |
                                                                  SDL_RENDERER_TARGETTEXTURE);
    if (win.renderer && on_x11 && renders_in_software(win.renderer)) {
        SDL_DestroyRenderer(win.renderer);
        win.renderer = nullptr;
    }
    if (win.renderer) {
        win.picture_texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                                  SDL_TEXTUREACCESS_STREAMING, frame_width, frame_height);
        if (!win.picture_texture)
            return give_up(reason);
        SDL_SetTextureScaleMode(win.picture_texture, SDL_ScaleModeNearest);
        SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
        SDL_RenderClear(win.renderer);
        SDL_RenderPresent(win.renderer);
    } else if (on_wayland) {
        if (!open_wayland_pixels(win.window, reason)) {
            release_window();
            return false;
        }
        win.wayland_buffers = true;
    } else {
        // The window's own framebuffer then, not an OpenGL texture in its place.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Made now, so that a window without one fails here; the first frame
        // paints all of it, black around the picture.
        if (!SDL_GetWindowSurface(win.window))
            return give_up(reason);
        SDL_AddEventWatch(note_lost_pixels, nullptr);
    }
    return true;
}

// Whole factors first, each axis its own, then one smooth pass down: every
// pixel keeps a crisp edge and all come out the same size.
static void lay_out(int width, int height)
{
    win.output_width = width;
    win.output_height = height;
    picture_layout previous = win.layout;
    win.layout = lay_out_picture(width, height);
    if (win.scaled_texture &&
        (previous.scaled_width != win.layout.scaled_width || previous.scaled_height != win.layout.scaled_height)) {
        SDL_DestroyTexture(win.scaled_texture);
        win.scaled_texture = nullptr;
    }
    if (!win.scaled_texture) {
        win.scaled_texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                           win.layout.scaled_width, win.layout.scaled_height);
        if (!win.scaled_texture)
            fail(std::string("cannot scale the picture: ") + SDL_GetError());
        SDL_SetTextureScaleMode(win.scaled_texture, SDL_ScaleModeLinear);
    }
}

static void convert_picture(const uint8_t* picture, const colour_table& colours)
{
    void* pixels;
    int pitch;
    if (SDL_LockTexture(win.picture_texture, nullptr, &pixels, &pitch) != 0)
        fail(std::string("cannot draw the picture: ") + SDL_GetError());
    picture_to_argb(picture, colours, (uint32_t*)pixels, pitch);
    SDL_UnlockTexture(win.picture_texture);
}

static void present_through_renderer(const uint8_t* picture, const colour_table& colours)
{
    int width, height;
    SDL_GetRendererOutputSize(win.renderer, &width, &height);
    if (width != win.output_width || height != win.output_height)
        lay_out(width, height);
    convert_picture(picture, colours);

    SDL_Rect target = {win.layout.x, win.layout.y, win.layout.width, win.layout.height};
    SDL_Texture* drawn = win.picture_texture;
    if (win.layout.scaled_width != target.w || win.layout.scaled_height != target.h) {
        SDL_SetRenderTarget(win.renderer, win.scaled_texture);
        SDL_RenderCopy(win.renderer, win.picture_texture, nullptr, nullptr);
        SDL_SetRenderTarget(win.renderer, nullptr);
        drawn = win.scaled_texture;
    }
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(win.renderer);
    SDL_RenderCopy(win.renderer, drawn, nullptr, &target);
    SDL_RenderPresent(win.renderer);
}

static bool argb_pixels(const SDL_PixelFormat* format)
{
    return format->BytesPerPixel == 4 && format->Rmask == 0xFF0000 && format->Gmask == 0xFF00 && format->Bmask == 0xFF;
}

static window_pixels make_surface_pixels(int width, int height)
{
    if (win.argb_copy)
        SDL_FreeSurface(win.argb_copy);
    win.argb_copy = nullptr;
    if (!argb_pixels(win.surface->format)) {
        win.argb_copy = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!win.argb_copy)
            fail(std::string("cannot draw the picture: ") + SDL_GetError());
    }
    SDL_Surface* drawn = win.argb_copy ? win.argb_copy : win.surface;
    return {(uint32_t*)drawn->pixels, drawn->pitch};
}

static void show_on_surface(const screen_area& area)
{
    SDL_Rect changed = {area.x, area.y, area.width, area.height};
    if (win.argb_copy) {
        SDL_Rect target = changed;
        SDL_BlitSurface(win.argb_copy, &changed, win.surface, &target);
    }
    SDL_UpdateWindowSurfaceRects(win.window, &changed, 1);
}

// Only the part of the screen that changed is handed over: the flag's rows and
// columns, not the black around it.
static void present_on_surface(const uint8_t* picture, const colour_table& colours)
{
    SDL_Surface* surface = SDL_GetWindowSurface(win.window);
    if (!surface)
        fail(std::string("cannot draw the picture: ") + SDL_GetError());
    if (surface != win.surface)
        forget_window_pixels();
    else if (win.pixels_lost)
        repaint_window_pixels();
    win.surface = surface;
    win.pixels_lost = false;
    present_in_window({make_surface_pixels, show_on_surface, nullptr}, surface->w, surface->h, picture, colours);
}

static void present_in_wayland_buffers(const uint8_t* picture, const colour_table& colours)
{
    int width, height;
    SDL_GetWindowSizeInPixels(win.window, &width, &height);
    present_in_window({make_wayland_pixels, show_wayland_pixels, next_wayland_pixels}, width, height, picture,
                      colours);
}

// The window's icon is cut from its first frame, as the installed icons are.
static void set_icon(const uint8_t* picture, const colour_table& colours)
{
    std::vector<uint32_t> argb(frame_size);
    picture_to_argb(picture, colours, argb.data(), frame_width * 4);
    std::vector<uint8_t> rgba(frame_size * 4);
    for (size_t i = 0; i < frame_size; i++)
        for (int c = 0; c < 4; c++)
            rgba[i * 4 + c] = (uint8_t)(argb[i] >> (c == 3 ? 24 : 16 - 8 * c));
    const int size = 64;
    std::vector<uint8_t> icon = square_icon(rgba.data(), frame_width, frame_height, size);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), size, size, 32, size * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface) {
        SDL_SetWindowIcon(win.window, surface);
        SDL_FreeSurface(surface);
    }
    win.icon_set = true;
}

static void window_present(const uint8_t* picture, const colour_table& colours)
{
    if (win.renderer)
        present_through_renderer(picture, colours);
    else if (win.wayland_buffers)
        present_in_wayland_buffers(picture, colours);
    else
        present_on_surface(picture, colours);
    if (!win.icon_set)
        set_icon(picture, colours);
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
            show_full_screen(!win.full_screen);
    } else if (event.type == SDL_KEYDOWN && makes_keystroke(event.key.keysym)) {
        uint16_t character = event.key.keysym.sym < 0x80 ? (uint16_t)event.key.keysym.sym : 0;
        win.keystrokes.push_back((uint16_t)((event.key.keysym.scancode & 0xFF) << 8 | character));
    } else if (event.type == SDL_QUIT ||
               (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        win.closed = true;
    } else if (event.type == SDL_WINDOWEVENT && !win.ask_for_full_screen &&
               ((event.window.event == SDL_WINDOWEVENT_EXPOSED && win.full_screen) ||
                event.window.event == SDL_WINDOWEVENT_SHOWN)) {
        // Uncovered, as when a window above it has gone, or mapped again:
        // with no window manager the keyboard would stay with nobody.
        take_keyboard();
    }
}

static int16_t window_key_waiting()
{
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        take_event(event);
    return win.keystrokes.empty() && !win.closed ? 0 : -1;
}

// A closed window ends the run like a key, with no keystroke to take.
static bool key_or_close()
{
    return !win.keystrokes.empty() || win.closed;
}

static void wait_for_window_events(int milliseconds)
{
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, milliseconds))
        take_event(event);
}

static uint16_t window_read_key()
{
    wait_in_window(key_or_close, wait_for_window_events);
    if (win.keystrokes.empty())
        return 0;
    uint16_t keystroke = win.keystrokes.front();
    win.keystrokes.pop_front();
    return keystroke;
}

static void window_close()
{
    release_window();
}

const display window_display = {window_open, window_present, window_key_waiting, window_read_key, window_close};
