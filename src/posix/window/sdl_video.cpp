#include "window/sdl_video.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "host/quiet_stderr.h"

static void no_log(void*, int, SDL_LogPriority, const char*)
{
}

bool renders_in_software(SDL_Renderer* candidate)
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

bool graphics_hardware_present()
{
    return access("/dev/dri", F_OK) == 0 || access("/dev/nvidiactl", F_OK) == 0;
}

// The client libraries under SDL print their own complaints (a Wayland socket
// that is not there, say) on stderr; the reason SDL gives is enough.
static bool init_video_quietly()
{
    quiet_stderr quiet;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// The drivers that put a window on a screen someone sees, each tried only
// where its display is there to be found. SDL_VIDEODRIVER, where set, decides
// alone.
static bool start_video()
{
    // The window takes keys, never text, so Xlib's input method need not
    // read and parse the locale's table of compose sequences (half a
    // megabyte, and a third of the time SDL takes to start) on the way to
    // the first frame. Wayland's keyboard library would complain of it.
    auto prepare = [](const char* driver) {
        if (SDL_strcasecmp(driver, "x11") == 0)
            setenv("XCOMPOSEFILE", "/dev/null", 1);
    };
    if (const char* chosen = getenv("SDL_VIDEODRIVER")) {
        prepare(chosen);
        return init_video_quietly();
    }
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
        prepare(c.driver);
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


bool start_sdl_video()
{
    SDL_LogSetOutputFunction(no_log, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    return start_video();
}
