// What a screensaver host does for a hack, as far as the hack sees it: a
// window of the host's own, made and mapped, resized and destroyed at will.
#ifndef FLAG_TESTS_SCREENSAVER_HOST_H
#define FLAG_TESTS_SCREENSAVER_HOST_H

#include <string>

typedef struct _XDisplay Display;

class screensaver_host {
public:
    // On the X server named like "DISPLAY=:3", at this place and size.
    screensaver_host(const std::string& display_variable, int x, int y, int width, int height);
    ~screensaver_host();
    screensaver_host(const screensaver_host&) = delete;
    screensaver_host& operator=(const screensaver_host&) = delete;

    unsigned long window() const { return window_; }
    std::string decimal_id() const { return std::to_string(window_); }
    std::string hex_id() const;
    void resize(int width, int height);
    void destroy();

private:
    Display* connection_ = nullptr;
    unsigned long window_ = 0;
};

#endif
