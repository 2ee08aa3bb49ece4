/*
 * Runs a program on a pseudo-terminal below a forked shell process, while the test types, resizes
 * and reads at the master side. The shell takes the terminal as its controlling one, puts the
 * program in the foreground and sends two values through the report pipe, in this order: the
 * program's pid, read by the constructor, and its wait status, read by wait_for_exit. It then
 * stays until the destructor closes the hold pipe. A reader thread gathers the terminal's output
 * in `output_` under `output_lock_`, and hang_up joins it before the master is closed.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "process.h"

pty_session::pty_session(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& directory, int columns, int rows, const std::string& typed_ahead,
                         streams standard_streams, int width_pixels, int height_pixels)
{
    winsize size = {};
    size.ws_col = (unsigned short)columns;
    size.ws_row = (unsigned short)rows;
    size.ws_xpixel = (unsigned short)width_pixels;
    size.ws_ypixel = (unsigned short)height_pixels;
    if (openpty(&master_, &terminal_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    // A program started elsewhere by the tests would otherwise inherit the master, and closing it
    // here would no longer hang up the terminal.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    before_start_ = settings();
    if (!typed_ahead.empty() && write(master_, typed_ahead.data(), typed_ahead.size()) < 0)
        throw std::runtime_error("cannot type ahead");

    std::string pattern = (std::filesystem::temp_directory_path() / "flag-pty-stderr-XXXXXX").string();
    int error_file = mkstemp(pattern.data());
    close(error_file);
    error_path_ = pattern;

    // The shell stays until the session goes, as a login shell would: its end
    // would hang up the terminal.
    int report[2], hold[2];
    if (pipe(report) != 0 || pipe(hold) != 0)
        throw std::runtime_error("pipe failed");
    shell_ = fork();
    if (shell_ == 0) {
        end_with_parent();
        close(report[0]);
        close(hold[1]);
        close(master_);
        // Only a session leader without a controlling terminal can take one, so setsid has to come
        // before TIOCSCTTY.
        setsid();
        ioctl(terminal_, TIOCSCTTY, 0);
        signal(SIGTTOU, SIG_IGN);
        // Closing the master sends SIGHUP to the session's leader, which is this shell; it must
        // live on to report how the program ended.
        signal(SIGHUP, SIG_IGN);
        int go[2];
        // The program waits on this pipe until its group is in the foreground, so it never starts
        // as a background job.
        if (pipe(go) != 0)
            _exit(125);
        pid_t program = fork();
        if (program == 0) {
            end_with_parent();
            char ready;
            close(go[1]);
            close(hold[0]);
            setpgid(0, 0);
            if (read(go[0], &ready, 1) != 1)
                _exit(125);
            // Ignored signals stay ignored through exec, so the shell's two settings are undone
            // for the program.
            signal(SIGTTOU, SIG_DFL);
            signal(SIGHUP, SIG_DFL);
            int null_input = open("/dev/null", O_RDWR);
            dup2(null_input, 0);
            if (standard_streams == streams::closed) {
                close(1);
                close(2);
            } else {
                dup2(null_input, 1);
                dup2(open(error_path_.c_str(), O_WRONLY | O_TRUNC), 2);
            }
            // Where the test itself ran with a low descriptor closed, open may have returned 0 to
            // 2, and closing that would undo the redirection.
            if (null_input > 2)
                close(null_input);
            close(terminal_);
            run_in_child(argv, environment, directory);
        }
        // Parent and child both set the group, so it exists before tcsetpgrp whichever of them
        // runs first.
        setpgid(program, program);
        tcsetpgrp(terminal_, program);
        int status = 0;
        if (write(report[1], &program, sizeof program) != sizeof program || write(go[1], "x", 1) != 1)
            _exit(125);
        // Without WUNTRACED this returns when the program ends, not when it is merely stopped.
        waitpid(program, &status, 0);
        if (write(report[1], &status, sizeof status) != sizeof status)
            _exit(125);
        char released;
        // Nothing is written to this pipe: the read blocks until the test closes its end, then
        // returns 0.
        while (read(hold[0], &released, 1) > 0)
            ;
        _exit(0);
    }
    close(report[1]);
    close(hold[0]);
    report_ = report[0];
    hold_ = hold[1];
    // If the shell fails before it reports, its end of the pipe closes and the read comes back
    // short instead of blocking.
    if (read(report_, &program_, sizeof program_) != sizeof program_)
        throw std::runtime_error("the program did not start");
    reader_ = std::thread([this] { drain_output(); });
}

pty_session::~pty_session()
{
    if (!ended_) {
        kill(program_, SIGKILL);
        kill(program_, SIGCONT);
        wait_for_exit(5000);
    }
    // Has to come before the waitpid, as the shell exits only when this end is closed.
    close(hold_);
    waitpid(shell_, nullptr, 0);
    hang_up();
    close(report_);
    close(terminal_);
    unlink(error_path_.c_str());
}

void pty_session::hang_up()
{
    // A test may have hung up already; the destructor's call then does nothing.
    if (master_ < 0)
        return;
    // The thread is stopped and joined before the close, so it cannot poll a descriptor number
    // that has been closed or given to another file.
    stopping_ = true;
    reader_.join();
    close(master_);
    master_ = -1;
}

void pty_session::drain_output()
{
    while (!stopping_) {
        // While paused nothing empties the master, so the terminal's buffer fills and the
        // program's writes find no room.
        if (!reading_) {
            usleep(10000);
            continue;
        }
        pollfd readable = {master_, POLLIN, 0};
        // The short timeout lets the loop notice `stopping_` while the program is silent.
        if (poll(&readable, 1, 20) <= 0)
            continue;
        char chunk[65536];
        ssize_t got = read(master_, chunk, sizeof chunk);
        if (got > 0) {
            std::lock_guard<std::mutex> hold(output_lock_);
            output_.append(chunk, (size_t)got);
        } else {
            usleep(10000);
        }
    }
}

void pty_session::type(const std::string& bytes)
{
    if (write(master_, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
        throw std::runtime_error("cannot type");
}

void pty_session::stop_reading()
{
    reading_ = false;
}

void pty_session::resume_reading()
{
    reading_ = true;
}

void pty_session::resize(int columns, int rows, int width_pixels, int height_pixels)
{
    winsize size = {};
    size.ws_col = (unsigned short)columns;
    size.ws_row = (unsigned short)rows;
    size.ws_xpixel = (unsigned short)width_pixels;
    size.ws_ypixel = (unsigned short)height_pixels;
    // A changed size makes the kernel send SIGWINCH to the terminal's foreground group, which is
    // the program's.
    ioctl(master_, TIOCSWINSZ, &size);
}

void pty_session::send_signal(int signal_number)
{
    kill(program_, signal_number);
}

std::string pty_session::output()
{
    std::lock_guard<std::mutex> hold(output_lock_);
    return output_;
}

bool pty_session::wait_for_output(const std::string& text, size_t from, int milliseconds)
{
    for (int waited = 0; waited <= milliseconds; waited += 10) {
        std::string seen = output();
        // All the output is searched each time, so a text that arrived in two reads is found. A
        // match must start at `from` or later, and an empty `text` waits for any byte past `from`.
        if (seen.size() > from && seen.find(text, from) != std::string::npos)
            return true;
        usleep(10000);
    }
    return false;
}

termios pty_session::settings()
{
    // Asked on the terminal side, which the test keeps open, so the settings can still be read
    // after the program has ended.
    termios now = {};
    tcgetattr(terminal_, &now);
    return now;
}

bool pty_session::wait_for_raw_mode(int milliseconds)
{
    for (int waited = 0; waited <= milliseconds; waited += 10) {
        if (!(settings().c_lflag & ICANON))
            return true;
        usleep(10000);
    }
    return false;
}

bool pty_session::wait_until_stopped(int milliseconds)
{
    std::string stat_path = "/proc/" + std::to_string(program_) + "/stat";
    for (int waited = 0; waited <= milliseconds; waited += 10) {
        std::string stat = read_file(stat_path);
        // The line reads "pid (name) state ..." and the name may itself hold spaces or
        // parentheses, so the last ')' counts: in "12 (a) b) T 1" the state stands two characters
        // after it.
        size_t close_paren = stat.rfind(')');
        if (close_paren != std::string::npos && close_paren + 2 < stat.size() && stat[close_paren + 2] == 'T')
            return true;
        usleep(10000);
    }
    return false;
}

bool pty_session::wait_for_exit(int milliseconds)
{
    if (ended_)
        return true;
    pollfd reported = {report_, POLLIN, 0};
    if (poll(&reported, 1, milliseconds) <= 0)
        return false;
    // A short read means the shell went without reporting; `ended_` then stays false.
    ended_ = read(report_, &wait_status_, sizeof wait_status_) == sizeof wait_status_;
    return ended_;
}

std::string pty_session::standard_error()
{
    return read_file(error_path_);
}

std::string pty_session::unread_input()
{
    // Out of line mode, so that a part line typed after the end counts too.
    termios line_mode = settings(), byte_mode = line_mode;
    byte_mode.c_lflag &= ~(tcflag_t)ICANON;
    // With both at 0 a read returns at once with what there is; the waiting is left to poll, which
    // gives up after 100 ms of silence.
    byte_mode.c_cc[VMIN] = 0;
    byte_mode.c_cc[VTIME] = 0;
    tcsetattr(terminal_, TCSANOW, &byte_mode);
    std::string unread;
    pollfd readable = {terminal_, POLLIN, 0};
    while (poll(&readable, 1, 100) > 0) {
        char chunk[256];
        ssize_t got = read(terminal_, chunk, sizeof chunk);
        if (got <= 0)
            break;
        unread.append(chunk, (size_t)got);
    }
    // Puts back what the program left, so that a later settings() does not show this method's
    // changes.
    tcsetattr(terminal_, TCSANOW, &line_mode);
    return unread;
}

bool same_settings(const termios& a, const termios& b)
{
    // Compared field by field, which leaves out padding bytes and the line speeds.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
