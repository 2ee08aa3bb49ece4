// A picture of the terminal view: the program on a 120 x 40 pseudo-terminal
// in one colour mode, its output up to the end of the chosen frame read by
// the tests' own screen model, each cell drawn as 6 x 12 pixels (its upper
// and lower halves), written as an RGB PNG. For scripts/terminal-pictures.sh.
//   terminal_picture FLAG COLOURS FRAME OUTPUT.png
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/screen_model.h"

namespace {

const int columns = 120, rows = 40, cell_width = 6, cell_height = 12;
const char frame_end[] = "\x1b[?2026l";

int refuse(const std::string& why)
{
    fprintf(stderr, "terminal_picture: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || atoi(argv[3]) < 1)
        return refuse("takes FLAG COLOURS FRAME OUTPUT.png, FRAME from 1");
    const int frame = atoi(argv[3]);

    pty_session session({argv[1]}, {"FLAG_DISPLAY=terminal", std::string("FLAG_COLORS=") + argv[2]}, ".", columns,
                        rows);
    size_t end = 0;
    for (int shown = 0; shown < frame; shown++) {
        if (!session.wait_for_output(frame_end, end, 5000))
            return refuse("frame " + std::to_string(shown + 1) + " never ended");
        end = session.output().find(frame_end, end) + sizeof frame_end - 1;
    }
    std::string output = session.output().substr(0, end);
    session.type("q");
    session.wait_for_exit(5000);

    screen_model screen(columns, rows);
    screen.take(output);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < rows * cell_height; y++)
        for (int x = 0; x < columns * cell_width; x++) {
            const screen_cell& cell = screen.at(x / cell_width, y / cell_height);
            int64_t colour = y % cell_height < cell_height / 2 ? cell.upper : cell.lower;
            if (colour < 0)
                colour = 0;  // the terminal's own colours, black on these pictures
            pixels.insert(pixels.end(), {(uint8_t)(colour >> 16), (uint8_t)(colour >> 8), (uint8_t)colour});
        }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = columns * cell_width;
    image.height = rows * cell_height;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, argv[4], 0, pixels.data(), 0, nullptr))
        return refuse(std::string(argv[4]) + ": " + image.message);
    return 0;
}
