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
    socket_ = "flag-test-" + std::to_string(getpid()) + "-" + std::to_string(sessions_made++);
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
    std::vector<screen_cell> cells((size_t)columns_ * rows_, screen_cell{default_colour, default_colour});
    int64_t foreground = default_colour, background = default_colour;
    int row = 0, column = 0;
    const std::string& text = captured.out;
    for (size_t i = 0; i < text.size() && row < rows_;) {
        if (text[i] == '\n') {
            row++;
            column = 0;
            i++;
        } else if (text.compare(i, 2, "\x1b[") == 0) {
            size_t end = text.find('m', i);
            std::vector<int> values;
            std::string number;
            for (size_t k = i + 2; k <= end; k++) {
                if (k == end || text[k] == ';') {
                    values.push_back(number.empty() ? 0 : std::stoi(number));
                    number.clear();
                } else {
                    number += text[k];
                }
            }
            for (size_t v = 0; v < values.size(); v++) {
                int code = values[v];
                if (code == 0) {
                    foreground = background = default_colour;
                } else if ((code == 38 || code == 48) && v + 4 < values.size() && values[v + 1] == 2) {
                    int64_t colour = (int64_t)values[v + 2] << 16 | values[v + 3] << 8 | values[v + 4];
                    (code == 38 ? foreground : background) = colour;
                    v += 4;
                } else if (code == 39) {
                    foreground = default_colour;
                } else if (code == 49) {
                    background = default_colour;
                }
            }
            i = end + 1;
        } else {
            bool upper_half = text.compare(i, 3, "\xE2\x96\x80") == 0;
            size_t length = 1;
            unsigned char lead = (unsigned char)text[i];
            if (lead >= 0xF0)
                length = 4;
            else if (lead >= 0xE0)
                length = 3;
            else if (lead >= 0xC0)
                length = 2;
            if (column < columns_)
                cells[(size_t)row * columns_ + column] = {upper_half ? foreground : background, background};
            column++;
            i += length;
        }
    }
    return cells;
}
