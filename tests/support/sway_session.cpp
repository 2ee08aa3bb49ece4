/*
 * Starts sway without a screen in a temporary home folder and works on it through command-line
 * clients. The constructor writes the config, launches the compositor and polls the runtime folder
 * until a socket shows up there. That socket's name then reaches grim and wtype through
 * client_environment(), as it does other clients.
 */
#include "sway_session.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include <png.h>

#include "support/process.h"
#include "support/unprivileged.h"

sway_session::sway_session(int width, int height) : width_(width), height_(height)
{
    give_to_unprivileged(home_.path());
    runtime_ = home_.file("runtime");
    mkdir(runtime_.c_str(), 0700);
    // The folder was made after home_ was handed over, so it has to be handed over on its own.
    give_to_unprivileged(runtime_);
    write_file(home_.file("config"), "xwayland disable\noutput HEADLESS-1 resolution " + std::to_string(width) + "x" +
                                         std::to_string(height) + "\n");
    sway_ = std::make_unique<background_process>(
        unprivileged({"sway", "-c", home_.file("config")}),
        std::vector<std::string>{"HOME=" + home_.path(), "XDG_RUNTIME_DIR=" + runtime_, "WLR_BACKENDS=headless",
                                 "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "DISPLAY", "WAYLAND_DISPLAY"});
    for (int waited = 0; waited < patient_milliseconds && socket_.empty(); waited += 20) {
        usleep(20000);
        DIR* folder = opendir(runtime_.c_str());
        while (dirent* entry = folder ? readdir(folder) : nullptr) {
            std::string name = entry->d_name;
            // Takes "wayland-1" but passes over the lock file "wayland-1.lock" beside it, which
            // has a dot.
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                socket_ = name;
        }
        if (folder)
            closedir(folder);
    }
    if (socket_.empty())
        throw std::runtime_error("sway did not start");
}

sway_session::~sway_session()
{
    // The destructor's body runs before the members go, so sway is told to end while its home
    // folder is still there.
    sway_->send_signal(SIGTERM);
    sway_->wait_for_exit(5000);
}

std::vector<std::string> sway_session::client_environment() const
{
    return {"HOME=" + home_.path(), "XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=" + socket_, "DISPLAY",
            "SDL_VIDEODRIVER"};
}

std::vector<uint32_t> sway_session::screenshot()
{
    process_result shot = run_process(unprivileged({"grim", "-t", "png", "-"}), client_environment());
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!shot.exited_with(0) || !png_image_begin_read_from_memory(&image, shot.out.data(), shot.out.size()))
        return {};
    // Set between the two read calls, this makes libpng convert whatever grim wrote to three bytes
    // per pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    if (!read || (int)image.width != width_ || (int)image.height != height_)
        return {};
    std::vector<uint32_t> pixels(rgb.size() / 3);
    // Bytes 0x12, 0x34, 0x56 become 0x123456.
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (uint32_t)rgb[i * 3] << 16 | (uint32_t)rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
    return pixels;
}

std::string sway_session::state()
{
    return sway_->running() ? "sway runs" : "sway has ended: " + sway_->result().err.substr(0, 2000);
}

void sway_session::type(const std::vector<std::string>& keys)
{
    std::vector<std::string> argv = {"wtype", "-s", "300"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    process_result typed = run_process(unprivileged(argv), client_environment());
    if (!typed.exited_with(0))
        throw std::runtime_error("wtype failed: " + typed.err);
}
