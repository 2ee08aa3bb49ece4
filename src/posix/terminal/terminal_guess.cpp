#include "terminal/terminal_guess.h"

#include <string.h>

#include <string>

static bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Through COLORTERM; through TERM, the one variable that ssh passes on, as a
// direct-colour terminfo entry or a terminal that always has it; or through
// the variables that such terminals set. Under tmux or screen those last
// describe the terminal outside, which the multiplexer may not pass 24-bit
// colour on to.
bool terminal_says_true_colour(const char* (*environment)(const char* name))
{
    auto value = [environment](const char* name) {
        const char* found = environment(name);
        return std::string(found ? found : "");
    };
    std::string colour_term = value("COLORTERM"), term = value("TERM");
    if (colour_term == "truecolor" || colour_term == "24bit" || ends_with(term, "-direct"))
        return true;
    for (const char* always_true_colour : {"xterm-kitty", "xterm-ghostty", "alacritty", "foot", "wezterm"})
        if (term == always_true_colour)
            return true;
    if (term.rfind("screen", 0) == 0 || term.rfind("tmux", 0) == 0)
        return false;
    std::string program = value("TERM_PROGRAM");
    for (const char* true_colour_program : {"iTerm.app", "WezTerm", "vscode", "ghostty"})
        if (program == true_colour_program)
            return true;
    // VTE, behind GNOME Terminal and others, has had 24-bit colour since 0.36.
    std::string vte = value("VTE_VERSION");
    bool vte_digits = !vte.empty() && vte.size() <= 6 && vte.find_first_not_of("0123456789") == std::string::npos;
    if (vte_digits && std::stol(vte) >= 3600)
        return true;
    return !value("KITTY_WINDOW_ID").empty() || !value("WT_SESSION").empty() || !value("KONSOLE_VERSION").empty();
}

static bool starts_with(const char* text, const char* start)
{
    return text && strncmp(text, start, strlen(start)) == 0;
}

static bool is_set(const char* value)
{
    return value && *value;
}

const char* multiplexer_from_environment(const char* (*environment)(const char* name))
{
    const char* term = environment("TERM");
    if (starts_with(term, "tmux") || is_set(environment("TMUX")))
        return "tmux";
    if (starts_with(term, "screen") || is_set(environment("STY")))
        return "screen";
    return nullptr;
}

// The variables of the terminal outside a multiplexer are still set within
// it. Then kitty's own variables, and the terminals that draw sixel images as
// they are started.
graphics_protocol graphics_from_environment(const char* (*environment)(const char* name))
{
    const char* term = environment("TERM");
    if (multiplexer_from_environment(environment))
        return graphics_protocol::cells;
    if ((term && (strcmp(term, "xterm-kitty") == 0 || strcmp(term, "xterm-ghostty") == 0)) ||
        is_set(environment("KITTY_WINDOW_ID")))
        return graphics_protocol::kitty;
    for (const char* sixel_terminal : {"foot", "mlterm", "contour"})
        if (starts_with(term, sixel_terminal))
            return graphics_protocol::sixel;
    const char* program = environment("TERM_PROGRAM");
    if (program && strcmp(program, "WezTerm") == 0)
        return graphics_protocol::sixel;
    return graphics_protocol::cells;
}
