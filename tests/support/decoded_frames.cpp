/*
 * Runs a Python script on the picture and reads its output: one text line of width, height, frame
 * count, loop count and comma-separated durations, then the raw pixels, four bytes each. `decoded`
 * is filled while parsing, so a failed call can leave it partly set.
 */
#include "support/decoded_frames.h"

#include <sstream>

#include "support/process.h"

uint32_t decoded_frames::shown(size_t n, size_t at) const
{
    uint32_t pixel = rgba[n][at];
    return pixel >> 24 == 0 ? 0 : pixel;
}

bool decode_frames(const std::string& path, decoded_frames& decoded, std::string& error)
{
    process_result run = run_process({"/usr/bin/python3", DECODE_FRAMES_SCRIPT, path}, {});
    size_t line_end = run.out.find('\n');
    if (!run.exited_with(0) || line_end == std::string::npos) {
        error = "Pillow cannot decode " + path + ": " + run.err;
        return false;
    }
    std::istringstream header(run.out.substr(0, line_end));
    size_t frames = 0;
    std::string durations;
    header >> decoded.width >> decoded.height >> frames >> decoded.loop_count >> durations;
    std::istringstream each(durations);
    for (std::string duration; std::getline(each, duration, ',');)
        decoded.durations.push_back(std::stoi(duration));
    const size_t pixels = (size_t)decoded.width * decoded.height;
    // Two frames of 20 x 12 need 2 x 240 x 4 = 1920 bytes after the newline; the exact match keeps
    // the pointer walk below inside the output.
    if (run.out.size() != line_end + 1 + frames * pixels * 4) {
        error = "Pillow's frames of " + path + " are not the size it names";
        return false;
    }
    const uint8_t* bytes = (const uint8_t*)run.out.data() + line_end + 1;
    decoded.rgba.assign(frames, std::vector<uint32_t>(pixels));
    for (auto& frame : decoded.rgba)
        for (uint32_t& pixel : frame) {
            pixel = (uint32_t)bytes[3] << 24 | (uint32_t)bytes[0] << 16 | (uint32_t)bytes[1] << 8 | bytes[2];
            bytes += 4;
        }
    return true;
}
