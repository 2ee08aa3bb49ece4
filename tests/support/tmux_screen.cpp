/*
 * Runs a command in a detached tmux server of its own and drives it through further tmux calls,
 * each naming the same socket and configuration. A capture replays tmux's text through a
 * screen_model of the current size, and the destructor ends the server.
 */
#include "tmux_screen.h"

#include <unistd.h>

#include <atomic>
#include <stdexcept>

static std::atomic<int> sessions_made;

std::vector<std::string> tmux_screen::tmux(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> command = {"tmux", "-L", socket_, "-f", folder_.file("tmux.conf")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

tmux_screen::tmux_screen(const std::string& command, int columns, int rows) : columns_(columns), rows_(rows)
{
    // The process id keeps test programs running side by side apart, the counter the screens
    // within one program.
    socket_ = "flag-test-" + std::to_string(getpid()) + "-" + std::to_string(sessions_made++);
    // Without a status line the program gets every row; remain-on-exit keeps its last screen for
    // capture after it ends.
    write_file(folder_.file("tmux.conf"), "set -g status off\nset -g remain-on-exit on\n");
    process_result started = run_process(
        tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), command}), {"TMUX"});
    if (!started.exited_with(0))
        throw std::runtime_error("tmux did not start: " + started.err);
}

tmux_screen::~tmux_screen()
{
    run_process(tmux({"kill-server"}), {});
}

void tmux_screen::resize(int columns, int rows)
{
    // capture sizes its model by these, so they change along with the window.
    columns_ = columns;
    rows_ = rows;
    run_process(tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)}), {});
}

void tmux_screen::send_keys(const std::string& keys)
{
    run_process(tmux({"send-keys", keys}), {});
}

// capture-pane -e gives the characters with SGR sequences for the changes of
// colour, which carry on from line to line.
std::vector<screen_cell> tmux_screen::capture()
{
    process_result captured = run_process(tmux({"capture-pane", "-p", "-e", "-N"}), {});
    screen_model screen(columns_, rows_);
    screen.take(captured.out);
    return screen.cells();
}
