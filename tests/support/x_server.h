// A private X server (Xvfb), bare or with a window manager (openbox), for
// tests of the window.
#ifndef FLAG_TESTS_X_SERVER_H
#define FLAG_TESTS_X_SERVER_H

#include <stdint.h>

#include <string>
#include <vector>

typedef struct _XDisplay Display;

struct window_geometry {
    int x, y, width, height;  // of the window's own area, on the screen
};

class x_server {
public:
    enum manager { bare, with_window_manager };
    x_server(int width, int height, manager managed = bare, int depth = 24);
    ~x_server();
    x_server(const x_server&) = delete;
    x_server& operator=(const x_server&) = delete;

    // "DISPLAY=:N", for the environment of a program under test.
    std::string display_variable() const { return "DISPLAY=" + name_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The whole screen, 0xRRGGBB per pixel, rows top to bottom.
    std::vector<uint32_t> screenshot();
    // The own area of the window whose title begins with `title_start`, as
    // the server holds it at one moment, with its size; nothing, and a size
    // of 0 x 0, where no such window is shown.
    std::vector<uint32_t> window_picture(const std::string& title_start, int& width, int& height);
    // Waits up to `milliseconds` for a window with this title to be on the
    // screen and to have the keyboard.
    bool wait_for_window(const std::string& title, int milliseconds);
    bool window_shown(const std::string& title);
    // How many windows with this title are on the screen.
    int windows_shown(const std::string& title);
    // Whether one of them has the keyboard.
    bool has_keyboard(const std::string& title);
    // Where the window is; all zero when it is not shown.
    window_geometry geometry_of(const std::string& title);
    // The icon the window gives the desktop: `size` x `size` pixels of
    // 0xAARRGGBB, or nothing.
    std::vector<uint32_t> icon_of(const std::string& title, int& size);
    // Asks for a new size, as a user dragging the window's corner would.
    bool resize_window(const std::string& title, int width, int height);
    // Asks the window to close, as a window manager's close button does.
    bool close_window(const std::string& title);
    // Takes the window off the screen and puts it back, as a desktop's
    // taskbar or a pager might.
    bool unmap_and_map(const std::string& title);
    // Destroys the window from outside, as another program may.
    bool destroy_window(const std::string& title);
    // Stops the server (SIGSTOP), as a hung one that answers nobody, and lets
    // it go on.
    void stop_server();
    void continue_server();
    // Ends the server at once, as a crash would. Only the server's programs
    // may be asked about afterwards.
    void kill_server();
    // Presses and releases one key, by its X keysym name ("a", "Escape", "F1",
    // "shift"), or keys held together ("alt+Return").
    void press_key(const std::string& key_name);
    // Puts a white window over the whole screen for a moment and takes it
    // away, as a screen saver or a notification might.
    void cover_screen();

private:
    unsigned long find_window(const std::string& title, bool title_start = false);
    void start_window_manager();

    int pid_ = -1;
    int manager_pid_ = -1;
    std::string name_;
    int width_, height_;
    Display* connection_ = nullptr;
};

#endif
