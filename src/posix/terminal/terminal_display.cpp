// The picture in a text terminal: in its own pixels where it draws images,
// else each cell showing two pixels, as a space, a full block or a half block
// in the colours that keep the fewest bytes.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <new>

#include "host/breaks.h"
#include "display.h"
#include "host/failure.h"
#include "host/pacing.h"
#include "terminal/terminal_encoder.h"
#include "terminal/terminal_keys.h"

static struct terminal_state {
    int tty = -1;
    bool gone;
    bool stuck;  // a break came while nobody read the terminal: one last try is all it gets
    termios saved_settings;
    terminal_colours colours;
    const terminal_encoder* chosen;   // the encoder of the protocol chosen
    const terminal_encoder* encoder;  // the last layout's: cells where the size in pixels is not known
    int held_byte = -1;        // read but not yet taken as part of a keystroke
    std::new_handler previous_new_handler;
} term;

static volatile sig_atomic_t resized, continued, stop_requested;

static void note_resize(int)
{
    resized = 1;
}

static void note_continue(int)
{
    continued = 1;
}

static void note_stop(int)
{
    stop_requested = 1;
}

static void catch_signal(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

static void terminal_gone()
{
    term.gone = true;
    request_break(SIGHUP);
}

static long long milliseconds_now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// A frame goes out whole: the signals that would act on the terminal wait.
// While the terminal takes no more, they come in; once a break has waited a
// second for a terminal that nobody reads, the rest is given up.
static void write_to_terminal(const char* bytes, size_t count)
{
    if (term.gone || term.stuck)
        return;
    const int break_wait_milliseconds = 1000;
    sigset_t held_signals, previous;
    sigemptyset(&held_signals);
    add_break_signals(held_signals);
    for (int signal_number : {SIGTSTP, SIGCONT, SIGWINCH})
        sigaddset(&held_signals, signal_number);
    sigprocmask(SIG_BLOCK, &held_signals, &previous);
    long long given_up_at = -1;
    for (size_t written = 0; written < count;) {
        ssize_t n = write(term.tty, bytes + written, count - written);
        if (n > 0) {
            written += (size_t)n;
        } else if (n < 0 && errno == EAGAIN) {
            if (pending_break() && given_up_at < 0)
                given_up_at = milliseconds_now() + break_wait_milliseconds;
            if (given_up_at >= 0 && milliseconds_now() >= given_up_at) {
                term.stuck = true;
                break;
            }
            pollfd writable = {term.tty, POLLOUT, 0};
            const timespec a_while = {0, break_check_milliseconds * 1000000L};
            ppoll(&writable, 1, &a_while, &previous);
        } else if (n < 0 && errno != EINTR) {
            terminal_gone();
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

static void write_to_terminal(const char* text)
{
    write_to_terminal(text, strlen(text));
}

static void write_to_terminal(const std::string& bytes)
{
    write_to_terminal(bytes.data(), bytes.size());
}

static void enter_screen()
{
    termios raw = term.saved_settings;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~(tcflag_t)IXON;  // Ctrl-S is a key, not a pause of the output
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(term.tty, TCSANOW, &raw);
    write_to_terminal("\x1b[?1049h\x1b[?25l");
    resized = 1;
}

// Written without allocating: a failed allocation gives the terminal back too.
// A terminal that nobody reads gets what fits of one try, ended by a string
// terminator first so that an image cut short ends there; and its modes at
// once.
static void leave_screen()
{
    static const char string_end_then_screen_back[] = "\x1b\\\x1b[0m\x1b[?25h\x1b[?1049l";
    if (term.stuck) {
        ssize_t taken = write(term.tty, string_end_then_screen_back, sizeof string_end_then_screen_back - 1);
        (void)taken;
    } else {
        if (term.encoder)
            write_to_terminal(term.encoder->ending);
        write_to_terminal(string_end_then_screen_back + 2);
    }
    while (tcsetattr(term.tty, term.stuck ? TCSANOW : TCSADRAIN, &term.saved_settings) != 0 && errno == EINTR)
        ;
}

static void lay_out(const winsize& size)
{
    terminal_size cells = {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
    term.encoder = size.ws_xpixel > 0 && size.ws_ypixel > 0 ? term.chosen : &cells_encoder;
    term.encoder->lay_out(cells, term.colours);
}

static void handle_job_control()
{
    if (stop_requested) {
        stop_requested = 0;
        leave_screen();
        signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);  // stopped here until continued
        catch_signal(SIGTSTP, note_stop);
        continued = 1;
    }
    if (continued) {
        continued = 0;
        enter_screen();
    }
    if (resized) {
        resized = 0;
        winsize size = {};
        ioctl(term.tty, TIOCGWINSZ, &size);
        lay_out(size);
    }
}

static void terminal_present(const uint8_t* picture, const colour_table& colours)
{
    handle_job_control();
    write_to_terminal(term.encoder->encode_frame(picture, colours));
    pace_frame();
}

static int next_terminal_byte(void*, int timeout_milliseconds)
{
    for (;;) {
        pollfd readable = {term.tty, POLLIN, 0};
        int ready = poll(&readable, 1, timeout_milliseconds);
        if (ready == 0)
            return -1;
        if (ready < 0) {
            if (errno != EINTR)
                return -1;
            handle_job_control();
            if (pending_break())
                return -1;
            continue;
        }
        unsigned char byte;
        ssize_t n = read(term.tty, &byte, 1);
        if (n == 1)
            return byte;
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            terminal_gone();
            return -1;
        }
    }
}

static int16_t terminal_key_waiting()
{
    handle_job_control();
    if (term.held_byte >= 0)
        return -1;
    pollfd readable = {term.tty, POLLIN, 0};
    if (poll(&readable, 1, 0) <= 0)
        return 0;
    if (!(readable.revents & POLLIN))
        terminal_gone();
    return -1;
}

static uint16_t terminal_read_key()
{
    const byte_source terminal = {next_terminal_byte, nullptr};
    return read_keystroke(terminal, term.held_byte);
}

[[noreturn]] static void out_of_memory()
{
    fail("out of memory");
}

static bool terminal_open(const settings& chosen, std::string& reason)
{
    // Our own open file description, not the shell's: writes that would wait
    // come back, so that a break is seen while the terminal is not read.
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (tty < 0) {
        reason = errno == ENXIO ? "no controlling terminal" : strerror(errno);
        return false;
    }
    termios saved_settings;
    if (tcgetattr(tty, &saved_settings) != 0) {
        reason = strerror(errno);
        close(tty);
        return false;
    }
    term = terminal_state{};
    term.tty = tty;
    term.saved_settings = saved_settings;
    term.colours = chosen.true_colour ? terminal_colours::true_colour
                   : chosen.dither    ? terminal_colours::dithered_256
                                      : terminal_colours::nearest_256;
    static const terminal_encoder* const encoders[] = {&cells_encoder, &sixel_encoder, &kitty_encoder};
    term.chosen = encoders[(int)chosen.graphics];
    winsize size = {};
    ioctl(tty, TIOCGWINSZ, &size);
    if (chosen.graphics_named && term.chosen != &cells_encoder && (size.ws_xpixel == 0 || size.ws_ypixel == 0))
        fputs("flag: the terminal does not tell its size in pixels; showing cells\n", stderr);
    stop_requested = continued = 0;
    term.previous_new_handler = std::set_new_handler(out_of_memory);

    catch_signal(SIGWINCH, note_resize);
    catch_signal(SIGCONT, note_continue);
    catch_signal(SIGTSTP, note_stop);

    enter_screen();
    return true;
}

static void terminal_close()
{
    leave_screen();
    for (int signal_number : {SIGWINCH, SIGCONT, SIGTSTP})
        signal(signal_number, SIG_DFL);
    close(term.tty);
    std::set_new_handler(term.previous_new_handler);
    term = terminal_state{};
}

const display terminal_display = {terminal_open, terminal_present, terminal_key_waiting, terminal_read_key,
                                  terminal_close};
