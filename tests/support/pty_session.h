// The program under test on a fresh pseudo-terminal, as a shell with job
// control runs it: in its own process group, the terminal's foreground group,
// under a parent in the same session that waits for it.
#ifndef FLAG_TESTS_PTY_SESSION_H
#define FLAG_TESTS_PTY_SESSION_H

#include <termios.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class pty_session {
public:
    // `typed_ahead` is in the terminal's input before the program starts.
    // Standard output goes to /dev/null and standard error to a file, or both
    // are closed. The terminal tells its size in pixels where they are given.
    enum class streams { redirected, closed };
    pty_session(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const std::string& directory, int columns, int rows, const std::string& typed_ahead = "",
                streams standard_streams = streams::redirected, int width_pixels = 0, int height_pixels = 0);
    ~pty_session();
    pty_session(const pty_session&) = delete;
    pty_session& operator=(const pty_session&) = delete;

    void type(const std::string& bytes);
    // The terminal stops taking the program's output, as one that nobody
    // reads, or takes it again.
    void stop_reading();
    void resume_reading();
    void resize(int columns, int rows, int width_pixels = 0, int height_pixels = 0);
    void send_signal(int signal_number);
    // Closes the terminal's master side, as closing a terminal window does.
    void hang_up();

    // Everything the program has written to the terminal so far.
    std::string output();
    bool wait_for_output(const std::string& text, size_t from, int milliseconds);
    // Waits until the terminal no longer reads lines (the program's raw mode).
    bool wait_for_raw_mode(int milliseconds);
    bool wait_until_stopped(int milliseconds);
    termios settings();
    // The terminal's settings as they were before the program started.
    const termios& settings_before_start() const { return before_start_; }

    bool wait_for_exit(int milliseconds);
    int wait_status() const { return wait_status_; }
    int program_pid() const { return program_; }
    std::string standard_error();
    // What is left unread in the terminal's input once the program has ended.
    std::string unread_input();

private:
    void drain_output();

    int master_ = -1, terminal_ = -1;
    int shell_ = -1, program_ = -1;
    int report_ = -1, hold_ = -1;
    int wait_status_ = 0;
    bool ended_ = false;
    std::string error_path_;
    termios before_start_ = {};
    std::mutex output_lock_;
    std::string output_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> reading_{true};
    std::thread reader_;
};

bool same_settings(const termios& a, const termios& b);

#endif
