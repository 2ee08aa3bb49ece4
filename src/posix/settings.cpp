#include "settings.h"

#include <getopt.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <iterator>

#include "capture/output_file.h"
#include "weaving.h"
#include "reading/flag_set.h"
#include "terminal/terminal_guess.h"

#ifndef FLAG_VERSION
#error "FLAG_VERSION is set by the build"
#endif

static const long max_capture_frames = 1000000;

static const char usage_text[] =
    "Usage: flag [OPTION]... [FILE]\n"
    "Shows a flag waving in the wind until a key is pressed: the picture in FILE\n"
    "where one is named, as --image=FILE.\n"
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
    "                   environment shows of the terminal; any but auto on the\n"
    "                   command line asks for the terminal display\n"
    "  --frames=N       capture: frames shown before a key is pressed, 0 to 1000000\n"
    "                   (default 12, one loop)\n"
    "  --output=PATH    capture: the folder for frame-0001.png and on (default .),\n"
    "                   a file ending in .gif for one animated GIF, in .webp for\n"
    "                   one animated WebP in every colour exactly, in .png for\n"
    "                   one frame, or - for a GIF on standard output\n"
    "  --format=FORMAT  capture: png, gif or webp, whatever the output's name\n"
    "                   (a GIF by default goes to loop.gif, a WebP to loop.webp)\n"
    "  --background=COLOUR\n"
    "                   the flag's surround in a colour as --stripes takes it, or\n"
    "                   none: clear in a capture, black on a screen (default\n"
    "                   black, or a woven flag's own grey)\n"
    "  --gif-delay=N    capture: hundredths of a second each GIF or WebP frame is\n"
    "                   shown, 0 to 65535 (default 2); browsers slow 0 and 1 to 10\n"
    "  --size=WxH       capture: the GIF's or WebP's size, 4:3 (H is 3/4 of W)\n"
    "                   from 320x240 to 3200x2400 (default 640x480)\n"
    "  --rate=N         frames a second of the window and the terminal, 1 to 70\n"
    "                   (default 70)\n"
    "  --window-id=ID   draw into this X window (decimal or 0x hex), as a\n"
    "                   screensaver hack does; keys are left to its owner\n"
    "  --root           draw into the root window, or XSCREENSAVER_WINDOW's\n"
    "  --image=FILE     wave the picture in FILE (PNG, JPEG, GIF, BMP, WebP or SVG;\n"
    "                   of an animated one, its first frame; - for standard\n"
    "                   input), its clear margins cut off, at its own width for\n"
    "                   its height; of more than four colours, each point in\n"
    "                   its own wherever the display can show it\n"
    "  --fit=MODE       a picture's shape: own (the default) or stretch, to fill\n"
    "                   the flag's\n"
    "  --stripes=COLOURS\n"
    "                   wave 2 to 4 equal stripes, top to bottom, or side by side\n"
    "                   after \"vertical:\"; colours by name (black, white, red,\n"
    "                   gold, green, blue, navy, orange, ...) or as #rrggbb (the #\n"
    "                   may be left out), such as black,red,gold or\n"
    "                   vertical:#0055a4,white,#ef4135\n"
    "  --flag=CODE      wave a country's flag, by its two-letter code (fr, MX, ...)\n"
    "                   or another name of the set in the iso-flags-svg package\n"
    "                   (--flag=list prints them all), or stripes as --stripes\n"
    "                   takes them\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "\n"
    "FLAG_DISPLAY, FLAG_WINDOWED (0 or 1), FLAG_COLORS, FLAG_DITHER, FLAG_GRAPHICS,\n"
    "FLAG_CAPTURE_FRAMES, FLAG_CAPTURE_DIR, FLAG_CAPTURE_FORMAT, FLAG_GIF_DELAY,\n"
    "FLAG_GIF_SIZE, FLAG_BACKGROUND, FLAG_IMAGE, FLAG_FIT, FLAG_STRIPES, FLAG_FLAG,\n"
    "FLAG_RATE, XSCREENSAVER_WINDOW and FLAG_ROOT (0 or 1) in the environment set\n"
    "the same as the options above, which override them; an empty value counts\n"
    "as unset.\n"
    "Any key that makes a keystroke ends the run. Exit status: 0 after a normal\n"
    "run (and after SIGTERM when drawing into another program's window), 1 when\n"
    "a display cannot be opened, a setting is not understood, the picture cannot\n"
    "be used or a capture cannot be written, 2 for a wrong command line or a flag\n"
    "the set does not have.\n";

namespace {

// A word a setting takes, and the number it stands for.
struct word {
    const char* text;
    long value;
};

enum class value_kind {
    words,         // one of `words`; a switch on the command line gives the second
    whole_number,  // digits only, 0 to `most`
    count,         // digits only, 1 to `most`
    window_id,     // an X window's number, decimal or 0x hex
    path,          // any text but the empty one
    size,          // WxH
    stripes,       // 2 to 4 colours, as the cloth reads them
    flag_name,     // a name the set of countries' flags answers to, or stripes
    colour,        // a colour as a stripe takes it, or the word of `words`
};

// How a setting bears on the choice of display.
enum class display_role { none, chooses, names_recording, names_terminal_pixels };

// What is being read: the settings, and which of them were given at all.
struct reading {
    settings chosen;
    bool output_given = false;
    bool format_given = false;
    graphics_protocol guessed_graphics = graphics_protocol::cells;  // what the environment tells of the terminal
    std::shared_ptr<cloth> stripes;  // woven from the value being read
};

// The word "auto" of --graphics: the protocol the environment tells.
const long automatic_graphics = -1;

struct setting {
    const char* option;    // without its "--"
    const char* variable;  // its FLAG_ variable in the environment
    value_kind kind;
    bool is_switch;  // given on the command line without a value
    word words[5];   // ended by an entry without text
    long most;
    // `number` is the word's value or the whole number; `text` the value as given.
    void (*store)(reading& into, long number, const char* text);
    display_role role;
    const char* needs;  // how a path setting's message ends
};

const setting table[] = {
    {"display", "FLAG_DISPLAY", value_kind::words, false,
     {{"window", (long)display_choice::window},
      {"terminal", (long)display_choice::terminal},
      {"capture", (long)display_choice::capture}},
     0, [](reading& r, long n, const char*) { r.chosen.display = (display_choice)n; }, display_role::chooses, nullptr},
    {"windowed", "FLAG_WINDOWED", value_kind::words, true, {{"0", 0}, {"1", 1}}, 0,
     [](reading& r, long n, const char*) { r.chosen.windowed = n != 0; }, display_role::none, nullptr},
    {"colors", "FLAG_COLORS", value_kind::words, false, {{"truecolor", 1}, {"24bit", 1}, {"256", 0}}, 0,
     [](reading& r, long n, const char*) { r.chosen.true_colour = n != 0; }, display_role::none, nullptr},
    {"dither", "FLAG_DITHER", value_kind::words, false, {{"ordered", 1}, {"none", 0}}, 0,
     [](reading& r, long n, const char*) { r.chosen.dither = n != 0; }, display_role::none, nullptr},
    {"graphics", "FLAG_GRAPHICS", value_kind::words, false,
     {{"auto", automatic_graphics},
      {"cells", (long)graphics_protocol::cells},
      {"sixel", (long)graphics_protocol::sixel},
      {"kitty", (long)graphics_protocol::kitty}},
     0,
     [](reading& r, long n, const char*) {
         r.chosen.graphics_named = n != automatic_graphics;
         r.chosen.graphics = r.chosen.graphics_named ? (graphics_protocol)n : r.guessed_graphics;
     },
     display_role::names_terminal_pixels, nullptr},
    {"frames", "FLAG_CAPTURE_FRAMES", value_kind::whole_number, false, {}, max_capture_frames,
     [](reading& r, long n, const char*) { r.chosen.capture_frames = n; }, display_role::none, nullptr},
    {"output", "FLAG_CAPTURE_DIR", value_kind::path, false, {}, 0,
     [](reading& r, long, const char* text) {
         r.chosen.capture_output = text;
         r.output_given = true;
     },
     display_role::names_recording, "a folder or a file ending in .gif, .webp or .png"},
    {"format", "FLAG_CAPTURE_FORMAT", value_kind::words, false,
     {{"png", (long)capture_format::png}, {"gif", (long)capture_format::gif}, {"webp", (long)capture_format::webp}},
     0,
     [](reading& r, long n, const char*) {
         r.chosen.format = (capture_format)n;
         r.format_given = true;
     },
     display_role::names_recording, nullptr},
    {"gif-delay", "FLAG_GIF_DELAY", value_kind::whole_number, false, {}, 65535,
     [](reading& r, long n, const char*) { r.chosen.gif_delay = (int)n; }, display_role::none, nullptr},
    // Only 4:3 sizes keep the monitor's shape, and from 240 rows up every
    // source row is shown at least once.
    {"size", "FLAG_GIF_SIZE", value_kind::size, false, {}, 3200,
     [](reading& r, long width, const char*) {
         r.chosen.gif_width = (int)width;
         r.chosen.gif_height = (int)(width * 3 / 4);
     },
     display_role::none, nullptr},
    {"background", "FLAG_BACKGROUND", value_kind::colour, false, {{"none", 0}}, 0,
     [](reading& r, long clear, const char* text) {
         r.chosen.background = clear ? background_choice::none : background_choice::colour;
         if (!clear)
             colour_of(text, r.chosen.background_colour);
     },
     display_role::none, nullptr},
    {"fit", "FLAG_FIT", value_kind::words, false,
     {{"own", (long)picture_fit::own_shape}, {"stretch", (long)picture_fit::stretch}}, 0,
     [](reading& r, long n, const char*) { r.chosen.fit = (picture_fit)n; }, display_role::none, nullptr},
    {"rate", "FLAG_RATE", value_kind::count, false, {}, 70,
     [](reading& r, long n, const char*) { r.chosen.rate = (int)n; }, display_role::none, nullptr},
    // A screensaver host names its window in the environment.
    {"window-id", "XSCREENSAVER_WINDOW", value_kind::window_id, false, {}, 0,
     [](reading& r, long n, const char*) { r.chosen.window_id = (unsigned long)n; }, display_role::none, nullptr},
    {"root", "FLAG_ROOT", value_kind::words, true, {{"0", 0}, {"1", 1}}, 0,
     [](reading& r, long n, const char*) { r.chosen.root = n != 0; }, display_role::none, nullptr},
    {"image", "FLAG_IMAGE", value_kind::path, false, {}, 0,
     [](reading& r, long, const char* text) { r.chosen.image = text; }, display_role::none, "a picture file"},
    {"stripes", "FLAG_STRIPES", value_kind::stripes, false, {}, 0,
     [](reading& r, long, const char*) { r.chosen.stripes = std::move(r.stripes); }, display_role::none, nullptr},
    {"flag", "FLAG_FLAG", value_kind::flag_name, false, {}, 0,
     [](reading& r, long stripes, const char* text) {
         if (stripes)
             r.chosen.stripes = std::move(r.stripes);
         else
             r.chosen.flag = flag_file(text);
     },
     display_role::none, nullptr},
};
const int setting_count = sizeof table / sizeof table[0];
static_assert(setting_count < '-', "a long option's value is told from a short option's letter");

std::string quoted(const char* value)
{
    return std::string("\"") + value + "\"";
}

// Digits only, at most `most`.
bool whole_number(const char* value, long most, long& number)
{
    long count = 0;
    bool digits_only = *value != '\0' && strlen(value) <= 7;
    for (const char* c = value; digits_only && *c; c++) {
        digits_only = *c >= '0' && *c <= '9';
        count = count * 10 + (*c - '0');
    }
    if (!digits_only || count > most)
        return false;
    number = count;
    return true;
}

// X numbers its windows with 29 bits; 0 is no window.
bool x_window_number(const char* value, long& number)
{
    bool hex = strncasecmp(value, "0x", 2) == 0;
    const char* digits = hex ? value + 2 : value;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (!*digits || strspn(digits, allowed) != strlen(digits) || strlen(digits) > 10)
        return false;
    number = strtol(digits, nullptr, hex ? 16 : 10);
    return number > 0 && number < (1L << 29);
}

// "a, b or c"
std::string listed(const word* words)
{
    std::string list;
    for (const word* w = words; w->text; w++)
        list += std::string(w == words ? "" : (w + 1)->text ? ", " : " or ") + w->text;
    return list;
}

// The stripes woven into `into.stripes`.
bool stripes_woven(const char* value, reading& into, std::string& why)
{
    into.stripes = std::make_shared<cloth>();
    std::string wrong;
    if (cloth_from_stripes(value, *into.stripes, wrong))
        return true;
    why = "must be 2 to 4 colours, each a name or #rrggbb (" + wrong + ")";
    return false;
}

// Reads one value into `into`; where it is not understood, says why in `why`.
bool read_value(const setting& s, const char* value, reading& into, std::string& why)
{
    long number = 0;
    switch (s.kind) {
    case value_kind::words:
        for (const word* w = s.words; w->text; w++)
            if (strcmp(value, w->text) == 0) {
                s.store(into, w->value, value);
                return true;
            }
        why = "must be " + listed(s.words);
        break;
    case value_kind::whole_number:
        if (whole_number(value, s.most, number)) {
            s.store(into, number, value);
            return true;
        }
        why = "must be a whole number from 0 to " + std::to_string(s.most);
        break;
    case value_kind::count:
        if (whole_number(value, s.most, number) && number >= 1) {
            s.store(into, number, value);
            return true;
        }
        why = "must be a whole number from 1 to " + std::to_string(s.most);
        break;
    case value_kind::window_id:
        if (x_window_number(value, number)) {
            s.store(into, number, value);
            return true;
        }
        why = "must be a window's number, decimal or 0x hex";
        break;
    case value_kind::path:
        if (*value) {
            s.store(into, 0, value);
            return true;
        }
        why = std::string("needs ") + s.needs;
        return false;
    case value_kind::size: {
        const char* by = strchr(value, 'x');
        std::string width_text = by ? std::string(value, by - value) : "";
        long width, height;
        if (by && whole_number(width_text.c_str(), s.most, width) && whole_number(by + 1, s.most * 3 / 4, height) &&
            width >= 320 && width * 3 == height * 4) {
            s.store(into, width, value);
            return true;
        }
        why = "must be a 4:3 size from 320x240 to 3200x2400, such as 640x480";
        break;
    }
    case value_kind::colour: {
        rest_colour colour;
        bool clear = strcmp(value, s.words[0].text) == 0;
        if (clear || colour_of(value, colour)) {
            s.store(into, clear, value);
            return true;
        }
        why = std::string("must be a colour name (black, white, red, ...), #rrggbb or ") + s.words[0].text;
        break;
    }
    case value_kind::stripes:
        if (stripes_woven(value, into, why)) {
            s.store(into, 0, value);
            return true;
        }
        break;
    // Stripes always hold a comma, which no name does.
    case value_kind::flag_name:
        if (strchr(value, ',')) {
            if (stripes_woven(value, into, why)) {
                s.store(into, 1, value);
                return true;
            }
        } else if (!flag_file(value).empty()) {
            s.store(into, 0, value);
            return true;
        } else {
            why = flag_names().empty() ? "needs the flags of Debian's iso-flags-svg package, which is not installed"
                                       : "must be a country's two-letter code, a name that --flag=list prints or "
                                         "stripes";
        }
        break;
    }
    why += ", not " + quoted(value);
    return false;
}

// A GIF or a WebP where the output's name says so, a GIF where it is
// standard output or another stream, unless a format was chosen.
void settle_capture_format(reading& r)
{
    settings& chosen = r.chosen;
    output_kind kind = kind_of_output(chosen.capture_output);
    if (!r.format_given && kind != output_kind::png_file && kind != output_kind::folder)
        chosen.format = kind == output_kind::webp_file ? capture_format::webp : capture_format::gif;
    if (chosen.format != capture_format::png && !r.output_given)
        chosen.capture_output = chosen.format == capture_format::gif ? "loop.gif" : "loop.webp";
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
    }
    return "unknown option " + quoted(given);
}

// The word that getopt_long stopped at. A short option is a letter of a word
// of them ("-fps"), which stays at optind until its last letter is read; a
// long one is before optind, as is a word of letters once its last is.
// optopt tells them apart: a long option's is its value, below setting_count
// (none at all for an unknown one), or --help's and --version's letter,
// which never fails as a short option.
const char* word_stopped_at(int argc, char** argv)
{
    bool short_option = optopt >= setting_count && optopt != 'h' && optopt != 'V';
    const char* before = argv[optind - 1];
    bool ended_word = before[0] == '-' && before[1] != '-' && before[strlen(before) - 1] == optopt;
    return short_option && !ended_word && optind < argc ? argv[optind] : before;
}

int index_of(const char* option)
{
    int i = 0;
    while (strcmp(table[i].option, option) != 0)
        i++;
    return i;
}

start_request refused(const std::string& why, bool from_command_line)
{
    start_request request;
    request.action = start_action::refuse;
    request.message = from_command_line ? why + " (see flag --help)" : why;
    request.status = from_command_line ? 2 : 1;
    return request;
}

}  // namespace

start_request read_start_request(int argc, char** argv, const char* (*environment)(const char* name))
{
    option options[setting_count + 3];
    for (int i = 0; i < setting_count; i++)
        options[i] = {table[i].option, table[i].is_switch ? no_argument : required_argument, nullptr, i};
    options[setting_count] = {"help", no_argument, nullptr, 'h'};
    options[setting_count + 1] = {"version", no_argument, nullptr, 'V'};
    options[setting_count + 2] = {nullptr, 0, nullptr, 0};

    // The options first, the last of each kind counting; the environment then
    // fills in what they leave out.
    const char* given[setting_count] = {};
    opterr = 0;
    optind = 0;
    for (;;) {
        int found = getopt_long(argc, argv, ":hV", options, nullptr);
        if (found == -1)
            break;
        if (found == 'h' || found == 'V') {
            start_request request;
            request.action = found == 'h' ? start_action::show_help : start_action::show_version;
            request.message = found == 'h' ? usage_text : "flag " FLAG_VERSION "\n";
            return request;
        }
        if (found == ':')
            return refused("option " + quoted(argv[optind - 1]) + " needs a value", true);
        if (found == '?')
            return refused(unknown_option_message(word_stopped_at(argc, argv), options), true);
        given[found] = table[found].is_switch ? table[found].words[1].text : optarg;
    }
    // A picture named without an option, as a file manager opens one.
    const int image = index_of("image");
    if (optind < argc) {
        if (given[image] || optind + 1 < argc)
            return refused("unexpected argument " + quoted(argv[given[image] ? optind : optind + 1]) +
                               ": one picture is shown at a time",
                           true);
        given[image] = argv[optind];
    }
    const int flag = index_of("flag");
    if (given[flag] && strcmp(given[flag], "list") == 0) {
        start_request request;
        request.action = start_action::list_flags;
        for (const std::string& name : flag_names())
            request.message += name + "\n";
        if (request.message.empty())
            return refused("--flag=list needs the flags of Debian's iso-flags-svg package, which is not installed",
                           true);
        return request;
    }


    reading read;
    read.chosen.true_colour = terminal_says_true_colour(environment);
    read.guessed_graphics = read.chosen.graphics = graphics_from_environment(environment);
    bool display_named = false, recording_named = false, pixels_named = false;
    // One flag of the user's choice: any of them given on the command line
    // sets all of them aside in the environment.
    const int choices[] = {image, index_of("stripes"), flag};
    auto is_choice = [&](int i) { return std::find(std::begin(choices), std::end(choices), i) != std::end(choices); };
    const bool choice_given = std::any_of(std::begin(choices), std::end(choices), [&](int i) { return given[i]; });
    int choices_read = 0;
    for (int i = 0; i < setting_count; i++) {
        const setting& s = table[i];
        bool set_aside = choice_given && is_choice(i);
        const char* from_environment = set_aside ? nullptr : environment(s.variable);
        const char* value = given[i] ? given[i] : from_environment && *from_environment ? from_environment : nullptr;
        std::string why;
        if (value && !read_value(s, value, read, why)) {
            start_request refusal = refused(
                (given[i] ? std::string("--") + s.option : std::string(s.variable)) + " " + why, given[i] != nullptr);
            // The screensaver's window, read before the flag of the user's
            // choice, shows the line.
            refusal.chosen = read.chosen;
            return refusal;
        }
        choices_read += value && is_choice(i);
        display_named |= given[i] && s.role == display_role::chooses;
        recording_named |= given[i] && s.role == display_role::names_recording;
        pixels_named |= given[i] && s.role == display_role::names_terminal_pixels;
    }
    // The terminal's pixels named on the command line ask for the terminal;
    // FLAG_GRAPHICS in a profile only says how it shows them.
    if (pixels_named && read.chosen.graphics_named) {
        if (recording_named || (display_named && read.chosen.display != display_choice::terminal))
            return refused(std::string("--graphics=") + given[index_of("graphics")] +
                               " is for the terminal display, not " +
                               (display_named ? std::string("--display=") + given[index_of("display")] : "a capture"),
                           true);
        read.chosen.display = display_choice::terminal;
    }
    const char* multiplexer = multiplexer_from_environment(environment);
    if (read.chosen.display == display_choice::terminal && read.chosen.graphics != graphics_protocol::cells &&
        multiplexer) {
        return refused(std::string(pixels_named ? "--graphics=" : "FLAG_GRAPHICS=") +
                           (read.chosen.graphics == graphics_protocol::sixel ? "sixel" : "kitty") +
                           " cannot be shown through " + multiplexer +
                           ", which passes no images on; --graphics=cells draws the flag there",
                       false);
    }
    if (choices_read > 1)
        return refused(choice_given ? "a picture, --stripes and --flag cannot be given together"
                                    : "FLAG_IMAGE, FLAG_STRIPES and FLAG_FLAG cannot be set together",
                       choice_given);
    settle_capture_format(read);
    // A recording named on the command line is made by the capture display.
    if (recording_named && !display_named)
        read.chosen.display = display_choice::capture;
    start_request request;
    request.chosen = read.chosen;
    return request;
}
