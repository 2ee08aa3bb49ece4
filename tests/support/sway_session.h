// A private headless Wayland compositor (sway, drawing with pixman), run by an
// unprivileged user in a runtime folder of its own, with one output of a set
// size; grim takes its screenshots and wtype types on it.
#ifndef FLAG_TESTS_SWAY_SESSION_H
#define FLAG_TESTS_SWAY_SESSION_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "support/process.h"

class sway_session {
public:
    sway_session(int width, int height);
    ~sway_session();
    sway_session(const sway_session&) = delete;
    sway_session& operator=(const sway_session&) = delete;

    // For a client: the compositor's socket, and no X display to fall back on.
    std::vector<std::string> client_environment() const;
    int width() const { return width_; }
    // The whole output, 0xRRGGBB per pixel, rows top to bottom; empty where
    // grim fails.
    std::vector<uint32_t> screenshot();
    // wtype's arguments ("a", or "-M alt -k Return -m alt"), after a pause
    // that lets the focused window take the new keyboard.
    void type(const std::vector<std::string>& keys);
    // For a failure: whether sway still runs, and what it has printed if not.
    std::string state();

private:
    temporary_folder home_;
    std::string runtime_, socket_;
    int width_, height_;
    std::unique_ptr<background_process> sway_;
};

#endif
