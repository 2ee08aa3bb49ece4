#include "settings.h"

#include <getopt.h>
#include <string.h>
#include <strings.h>

#ifndef FLAG_VERSION
#error "FLAG_VERSION is set by the build"
#endif

static const long max_capture_frames = 1000000;

static const char usage_text[] =
    "Usage: flag [OPTION]...\n"
    "Shows a flag waving in the wind until a key is pressed.\n"
    "\n"
    "  --display=NAME   window, terminal or capture; by default capture where\n"
    "                   --output or --format is given, else a window where one\n"
    "                   can be opened, else the terminal\n"
    "  --windowed       the window beside others instead of full screen\n"
    "  --colors=MODE    the terminal's colours: truecolor (or 24bit) or 256;\n"
    "                   by default truecolor where COLORTERM, TERM or the\n"
    "                   terminal's own variables show one known to have it\n"
    "  --dither=MODE    in 256 colours: ordered (the default), shades mixed in a\n"
    "                   fixed pattern, or none, each pixel the nearest colour\n"
    "  --graphics=MODE  the terminal's pixels: sixel, kitty, cells (two pixels to\n"
    "                   a character cell) or auto (the default), from what the\n"
    "                   environment shows of the terminal\n"
    "  --frames=N       capture: frames shown before a key is pressed, 0 to 1000000\n"
    "                   (default 12, one loop)\n"
    "  --output=PATH    capture: the folder for frame-0001.png and on (default .),\n"
    "                   or a file ending in .gif for one animated GIF\n"
    "  --format=FORMAT  capture: png or gif, whatever the output's name\n"
    "                   (a GIF by default goes to loop.gif)\n"
    "  --gif-delay=N    capture: hundredths of a second each GIF frame is shown,\n"
    "                   0 to 65535 (default 2); browsers slow 0 and 1 to 10\n"
    "  --size=WxH       capture: the GIF's size, 4:3 (H is 3/4 of W) from 320x240\n"
    "                   to 3200x2400 (default 640x480)\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "\n"
    "FLAG_DISPLAY, FLAG_WINDOWED (0 or 1), FLAG_COLORS, FLAG_DITHER, FLAG_GRAPHICS,\n"
    "FLAG_CAPTURE_FRAMES, FLAG_CAPTURE_DIR, FLAG_CAPTURE_FORMAT, FLAG_GIF_DELAY and\n"
    "FLAG_GIF_SIZE in the environment set the same as the options above, which\n"
    "override them; an empty value counts as unset. Any key that makes a keystroke\n"
    "ends the run. Exit status: 0 after a normal run, 1 when a display cannot be\n"
    "opened, a setting is not understood or a capture cannot be written, 2 for a\n"
    "wrong command line.\n";

namespace {

// Where a value came from, for the message that refuses it.
struct source {
    const char* name;  // "--frames" or "FLAG_CAPTURE_FRAMES"
    bool from_command_line;
};

class reader {
public:
    explicit reader(start_request& request) : request_(request) {}

    bool refuse(const source& from, const std::string& why)
    {
        request_.action = start_action::refuse;
        if (from.from_command_line) {
            request_.message = why + " (see flag --help)";
            request_.status = 2;
        } else {
            request_.message = why;
            request_.status = 1;
        }
        return false;
    }

    bool display(const source& from, const char* value)
    {
        struct named {
            const char* name;
            display_choice choice;
        };
        static const named displays[] = {
            {"window", display_choice::window},
            {"terminal", display_choice::terminal},
            {"capture", display_choice::capture},
        };
        for (const named& d : displays)
            if (strcmp(value, d.name) == 0) {
                request_.chosen.display = d.choice;
                return true;
            }
        return refuse(from, std::string(from.name) + " must be window, terminal or capture, not \"" + value + "\"");
    }

    bool colours(const source& from, const char* value)
    {
        if (strcmp(value, "truecolor") == 0 || strcmp(value, "24bit") == 0)
            request_.chosen.true_colour = true;
        else if (strcmp(value, "256") == 0)
            request_.chosen.true_colour = false;
        else
            return refuse(from, std::string(from.name) + " must be truecolor, 24bit or 256, not \"" + value + "\"");
        return true;
    }

    bool dither(const source& from, const char* value)
    {
        if (strcmp(value, "ordered") == 0)
            request_.chosen.dither = true;
        else if (strcmp(value, "none") == 0)
            request_.chosen.dither = false;
        else
            return refuse(from, std::string(from.name) + " must be ordered or none, not \"" + value + "\"");
        return true;
    }

    bool graphics(const source& from, const char* value)
    {
        struct named {
            const char* name;
            graphics_choice choice;
        };
        static const named choices[] = {
            {"auto", graphics_choice::automatic},
            {"cells", graphics_choice::cells},
            {"sixel", graphics_choice::sixel},
            {"kitty", graphics_choice::kitty},
        };
        for (const named& g : choices)
            if (strcmp(value, g.name) == 0) {
                request_.chosen.graphics = g.choice;
                return true;
            }
        return refuse(from, std::string(from.name) + " must be auto, cells, sixel or kitty, not \"" + value + "\"");
    }

    bool windowed(const source& from, const char* value)
    {
        if (strcmp(value, "0") != 0 && strcmp(value, "1") != 0)
            return refuse(from, std::string(from.name) + " must be 0 or 1, not \"" + value + "\"");
        request_.chosen.windowed = value[0] == '1';
        return true;
    }

    bool frames(const source& from, const char* value)
    {
        if (!whole_number(value, max_capture_frames, request_.chosen.capture_frames))
            return refuse(from, std::string(from.name) + " must be a whole number from 0 to 1000000, not \"" +
                                    value + "\"");
        return true;
    }

    bool output(const source& from, const char* value)
    {
        if (!*value)
            return refuse(from, std::string(from.name) + " needs a folder or a file ending in .gif");
        request_.chosen.capture_output = value;
        output_given_ = true;
        return true;
    }

    bool format(const source& from, const char* value)
    {
        if (strcmp(value, "png") == 0)
            request_.chosen.format = capture_format::png;
        else if (strcmp(value, "gif") == 0)
            request_.chosen.format = capture_format::gif;
        else
            return refuse(from, std::string(from.name) + " must be png or gif, not \"" + value + "\"");
        format_given_ = true;
        return true;
    }

    bool gif_delay(const source& from, const char* value)
    {
        long delay;
        if (!whole_number(value, 65535, delay))
            return refuse(from, std::string(from.name) + " must be a whole number from 0 to 65535, not \"" + value +
                                    "\"");
        request_.chosen.gif_delay = (int)delay;
        return true;
    }

    // Only 4:3 sizes keep the monitor's shape, and from 240 rows up every
    // source row is shown at least once.
    bool size(const source& from, const char* value)
    {
        const char* by = strchr(value, 'x');
        std::string width_text = by ? std::string(value, by - value) : "";
        long width, height;
        if (!by || !whole_number(width_text.c_str(), 3200, width) || !whole_number(by + 1, 2400, height) ||
            width < 320 || width * 3 != height * 4)
            return refuse(from, std::string(from.name) + " must be a 4:3 size from 320x240 to 3200x2400, such as " +
                                    "640x480, not \"" + value + "\"");
        request_.chosen.gif_width = (int)width;
        request_.chosen.gif_height = (int)height;
        return true;
    }

    // A GIF where the output's name says so, unless a format was chosen.
    void settle_capture_format()
    {
        settings& chosen = request_.chosen;
        const std::string& output = chosen.capture_output;
        if (!format_given_ && output.size() >= 4 && strcasecmp(output.c_str() + output.size() - 4, ".gif") == 0)
            chosen.format = capture_format::gif;
        if (chosen.format == capture_format::gif && !output_given_)
            chosen.capture_output = "loop.gif";
    }

private:
    // Digits only, at most `max`.
    static bool whole_number(const char* value, long max, long& number)
    {
        long count = 0;
        bool digits_only = *value != '\0' && strlen(value) <= 7;
        for (const char* c = value; digits_only && *c; c++) {
            digits_only = *c >= '0' && *c <= '9';
            count = count * 10 + (*c - '0');
        }
        if (!digits_only || count > max)
            return false;
        number = count;
        return true;
    }

    start_request& request_;
    bool output_given_ = false;
    bool format_given_ = false;
};

typedef bool (reader::*value_reader)(const source& from, const char* value);

struct setting {
    const char* option;
    const char* variable;
    value_reader read;
};

constexpr setting settings_read[] = {
    {"display", "FLAG_DISPLAY", &reader::display},
    {"windowed", "FLAG_WINDOWED", &reader::windowed},
    {"colors", "FLAG_COLORS", &reader::colours},
    {"dither", "FLAG_DITHER", &reader::dither},
    {"graphics", "FLAG_GRAPHICS", &reader::graphics},
    {"frames", "FLAG_CAPTURE_FRAMES", &reader::frames},
    {"output", "FLAG_CAPTURE_DIR", &reader::output},
    {"format", "FLAG_CAPTURE_FORMAT", &reader::format},
    {"gif-delay", "FLAG_GIF_DELAY", &reader::gif_delay},
    {"size", "FLAG_GIF_SIZE", &reader::size},
};
const int display_option = 0, windowed_option = 1, output_option = 6, format_option = 7;

constexpr bool same_name(const char* a, const char* b)
{
    return *a == *b && (*a == '\0' || same_name(a + 1, b + 1));
}
static_assert(same_name(settings_read[display_option].option, "display") &&
                  same_name(settings_read[windowed_option].option, "windowed") &&
                  same_name(settings_read[output_option].option, "output") &&
                  same_name(settings_read[format_option].option, "format"),
              "the options that are looked at by their place in the table");
const int setting_count = sizeof settings_read / sizeof settings_read[0];

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Without a setting of its own, a terminal that says it shows 24-bit colour:
// through COLORTERM; through TERM, the one variable that ssh passes on, as a
// direct-colour terminfo entry or a terminal that always has it; or through
// the variables that such terminals set. Under tmux or screen those last
// describe the terminal outside, which the multiplexer may not pass 24-bit
// colour on to.
bool terminal_says_true_colour(const char* (*environment)(const char*))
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

// A long option given a value it does not take, or an option not known at
// all; getopt_long leaves the word that it stopped at before optind.
std::string unknown_option_message(const char* given, const option* options)
{
    if (strncmp(given, "--", 2) == 0) {
        const char* equals = strchr(given, '=');
        if (equals)
            for (const option* o = options; o->name; o++)
                if (strlen(o->name) == (size_t)(equals - given - 2) && strncmp(o->name, given + 2, strlen(o->name)) == 0)
                    return std::string("option '--") + o->name + "' takes no value";
        return std::string("unknown option '") + given + "'";
    }
    return std::string("unknown option '-") + (char)optopt + "'";
}

}  // namespace

start_request read_start_request(int argc, char** argv, const char* (*environment)(const char* name))
{
    start_request request;
    reader read(request);

    option options[setting_count + 3];
    for (int i = 0; i < setting_count; i++)
        options[i] = {settings_read[i].option, i == windowed_option ? no_argument : required_argument, nullptr, i};
    options[setting_count] = {"help", no_argument, nullptr, 'h'};
    options[setting_count + 1] = {"version", no_argument, nullptr, 'V'};
    options[setting_count + 2] = {nullptr, 0, nullptr, 0};

    // The options first, the last of each kind counting; the environment then
    // fills in what they leave out.
    const char* given[setting_count] = {};
    const source command_line = {"", true};
    opterr = 0;
    optind = 0;
    for (;;) {
        int found = getopt_long(argc, argv, ":hV", options, nullptr);
        if (found == -1)
            break;
        if (found == 'h') {
            request.action = start_action::show_help;
            request.message = usage_text;
            return request;
        }
        if (found == 'V') {
            request.action = start_action::show_version;
            request.message = "flag " FLAG_VERSION "\n";
            return request;
        }
        if (found == ':') {
            read.refuse(command_line, std::string("option '") + argv[optind - 1] + "' needs a value");
            return request;
        }
        if (found == '?') {
            read.refuse(command_line, unknown_option_message(argv[optind - 1], options));
            return request;
        }
        given[found] = found == windowed_option ? "1" : optarg;
    }
    if (optind < argc) {
        read.refuse(command_line, std::string("unexpected argument '") + argv[optind] + "'");
        return request;
    }

    request.chosen.true_colour = terminal_says_true_colour(environment);
    for (int i = 0; i < setting_count; i++) {
        const setting& s = settings_read[i];
        std::string option_name = std::string("--") + s.option;
        const char* from_environment = environment(s.variable);
        bool read_well = given[i] ? (read.*s.read)(source{option_name.c_str(), true}, given[i])
                         : from_environment && *from_environment
                             ? (read.*s.read)(source{s.variable, false}, from_environment)
                             : true;
        if (!read_well)
            return request;
    }
    read.settle_capture_format();
    // A recording named on the command line is made by the capture display.
    if ((given[output_option] || given[format_option]) && !given[display_option])
        request.chosen.display = display_choice::capture;
    return request;
}
