// A program shown by a real terminal emulator (tmux, detached), and the
// screen as that terminal shows it.
#ifndef FLAG_TESTS_TMUX_SCREEN_H
#define FLAG_TESTS_TMUX_SCREEN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "process.h"
#include "screen_model.h"

class tmux_screen {
public:
    // Runs `command` (a shell command) on a terminal of columns x rows.
    tmux_screen(const std::string& command, int columns, int rows);
    ~tmux_screen();
    tmux_screen(const tmux_screen&) = delete;
    tmux_screen& operator=(const tmux_screen&) = delete;

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    std::vector<screen_cell> capture();
    void resize(int columns, int rows);
    void send_keys(const std::string& keys);

private:
    std::vector<std::string> tmux(const std::vector<std::string>& arguments) const;

    std::string socket_;
    temporary_folder folder_;
    int columns_, rows_;
};

#endif
