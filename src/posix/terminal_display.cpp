// The picture in a text terminal: each cell shows two pixels, as a space, a
// full block or a half block in the colours that keep the fewest bytes.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "breaks.h"
#include "display.h"
#include "pacing.h"
#include "terminal_keys.h"
#include "terminal_encoder.h"

static struct terminal_state {
    int tty = -1;
    // Once set, writes are dropped until the state is replaced by an open or a close.
    bool gone;
    termios saved_settings;
    terminal_colours colours;
    int held_byte = -1;  // read but not yet taken as part of a keystroke
} term;

// The handlers only set these flags; handle_job_control does the work outside signal context,
// where ioctl, allocation and terminal writes may be used freely.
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
    // SA_RESTART is left out, so a read blocked on the terminal returns EINTR and the flags get
    // looked at.
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

static void terminal_gone()
{
    term.gone = true;
    request_break(SIGHUP);
}

// A frame goes out whole: the signals that would act on the terminal wait.
static void write_to_terminal(const std::string& bytes)
{
    if (term.gone)
        return;
    sigset_t held_signals, previous;
    sigemptyset(&held_signals);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH})
        sigaddset(&held_signals, signal_number);
    sigprocmask(SIG_BLOCK, &held_signals, &previous);
    for (size_t written = 0; written < bytes.size();) {
        ssize_t n = write(term.tty, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += (size_t)n;
        } else if (n < 0 && errno == EAGAIN) {
            // A full non-blocking terminal is waited for here instead of being tried again in a
            // busy loop.
            pollfd writable = {term.tty, POLLOUT, 0};
            poll(&writable, 1, -1);
        } else if (n < 0 && errno != EINTR) {
            terminal_gone();
            break;
        }
    }
    // Puts back the caller's mask instead of unblocking the list, so signals blocked before stay
    // blocked; those that came meanwhile are delivered now.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

static void enter_screen()
{
    termios raw = term.saved_settings;
    // ISIG stays on, so Ctrl-C and Ctrl-Z still raise their signals; without ICANON bytes arrive
    // before Enter is pressed.
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~(tcflag_t)IXON;  // Ctrl-S is a key, not a pause of the output
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(term.tty, TCSANOW, &raw);
    write_to_terminal("\x1b[?1049h\x1b[?25l");
    // Forces a new layout, and with it a cleared screen and a whole frame, as the alternate screen
    // shows nothing of the last one.
    resized = 1;
}

static void leave_screen()
{
    write_to_terminal("\x1b[0m\x1b[?25h\x1b[?1049l");
    // TCSADRAIN lets the closing sequences go out before the old settings return.
    tcsetattr(term.tty, TCSADRAIN, &term.saved_settings);
}

static void handle_job_control()
{
    // The three steps run in this order because each sets the flag of the next: after Ctrl-Z and
    // fg, one call leaves the screen, stops, enters it again and lays the picture out.
    if (stop_requested) {
        stop_requested = 0;
        leave_screen();
        // Our own handler would only set the flag again; the default action is what stops the
        // process.
        signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);  // stopped here until continued
        catch_signal(SIGTSTP, note_stop);
        // Set here as well as by SIGCONT, so the screen is entered again even if the raise did not
        // stop the process.
        continued = 1;
    }
    if (continued) {
        continued = 0;
        enter_screen();
    }
    if (resized) {
        resized = 0;
        // Zeroed first, so if ioctl fails the layout falls back to 80 x 24 cells.
        winsize size = {};
        ioctl(term.tty, TIOCGWINSZ, &size);
        lay_out_terminal_picture({size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel}, term.colours);
    }
}

static void terminal_present(const uint8_t* picture, const colour_table& colours)
{
    // Comes before encoding, so that a resize shapes this very frame.
    handle_job_control();
    write_to_terminal(encode_terminal_frame(picture, colours));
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
            // A signal cut the wait short. Stops and resizes are dealt with while waiting for a
            // key, then the wait starts over with its full timeout unless a break is pending.
            handle_job_control();
            if (pending_break())
                return -1;
            continue;
        }
        unsigned char byte;
        ssize_t n = read(term.tty, &byte, 1);
        if (n == 1)
            return byte;
        // End of file or a real error means the terminal has hung up; EINTR and EAGAIN go round
        // again.
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            terminal_gone();
            return -1;
        }
    }
}

static int16_t terminal_key_waiting()
{
    handle_job_control();
    // A held byte has already left the terminal, so poll would not report it.
    if (term.held_byte >= 0)
        return -1;
    pollfd readable = {term.tty, POLLIN, 0};
    if (poll(&readable, 1, 0) <= 0)
        return 0;
    // Ready without POLLIN means a hangup or an error. The answer is still -1, the same as for a
    // waiting key.
    if (!(readable.revents & POLLIN))
        terminal_gone();
    return -1;
}

static uint16_t terminal_read_key()
{
    const byte_source terminal = {next_terminal_byte, nullptr};
    return read_keystroke(terminal, term.held_byte);
}

static bool terminal_open(const settings& chosen, std::string& reason)
{
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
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
    // Replaced only once both checks have passed, so a failed open leaves the state as it was.
    term = terminal_state{};
    term.tty = tty;
    term.saved_settings = saved_settings;
    term.colours = chosen.true_colour ? terminal_colours::true_colour
                   : chosen.dither    ? terminal_colours::dithered_256
                                      : terminal_colours::nearest_256;
    // Drops requests left from an earlier session; `resized` needs no reset, as enter_screen sets
    // it.
    stop_requested = continued = 0;

    catch_signal(SIGWINCH, note_resize);
    catch_signal(SIGCONT, note_continue);
    catch_signal(SIGTSTP, note_stop);

    enter_screen();
    return true;
}

static void terminal_close()
{
    // Must come first, while `term` still holds the descriptor and the settings to restore.
    leave_screen();
    for (int signal_number : {SIGWINCH, SIGCONT, SIGTSTP})
        signal(signal_number, SIG_DFL);
    close(term.tty);
    term = terminal_state{};
}

const display terminal_display = {terminal_open, terminal_present, terminal_key_waiting, terminal_read_key,
                                  terminal_close};
