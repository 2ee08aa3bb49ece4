// The frames the page's own flags should show, from the independent model
// with cloths and colours worked out by hand: for each flag of
// cloth.test.mjs, NAME.rgba in the folder named (made if need be), the
// twelve frames of the loop one after another, each 320 x 200 pixels whose
// alpha is 0 where the background shows (the cloth's own rule picks its
// grey) and 255 elsewhere.
#include <stdint.h>
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/reference_flag.h"
#include "support/reference_palette.h"

namespace {

const int cloth_columns = 200;
const int cloth_rows = 120;
const uint8_t hole = 0xff;

struct hand_worked_flag {
    const char* name;
    uint8_t (*ramp_at)(int row, int column);
    rest_colour colours[4];  // at rest, 0-63: #ff is 63, #00 is 0
};

const hand_worked_flag flags[] = {
    // ?stripes=vertical:#ff0000,#ffff00,#00ff00,#0000ff: four stripes of 50 columns.
    {"vertical-four", [](int, int column) { return (uint8_t)(column / 50); },
     {{63, 0, 0}, {63, 63, 0}, {0, 63, 0}, {0, 0, 63}}},
    // ?stripes=white,black: two stripes of 60 rows.
    {"white-black", [](int row, int) { return (uint8_t)(row / 60); }, {{63, 63, 63}, {0, 0, 0}, {}, {}}},
    // A 400 x 240 picture, red, white / blue, transparent, by quarters: each
    // point covers 2 x 2 pixels of one colour; the colours take their ramps
    // in the order they first appear, row by row.
    {"quarters",
     [](int row, int column) { return row < 60 ? (uint8_t)(column < 100 ? 0 : 1) : column < 100 ? (uint8_t)2 : hole; },
     {{63, 0, 0}, {63, 63, 63}, {0, 0, 63}, {}}},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: web_expected_frames FOLDER\n", stderr);
        return 2;
    }
    if (mkdir(argv[1], 0777) != 0 && errno != EEXIST) {
        perror(argv[1]);
        return 1;
    }
    for (const hand_worked_flag& flag : flags) {
        reference_cloth cloth(cloth_columns * cloth_rows);
        for (int row = 0; row < cloth_rows; row++)
            for (int column = 0; column < cloth_columns; column++)
                cloth[row * cloth_columns + column] = flag.ramp_at(row, column);
        std::vector<uint8_t> rgba;
        for (int16_t phase : loop_phases)
            for (uint8_t index : reference_frame(phase, cloth)) {
                rest_colour colour = reference_dac(index, flag.colours, rest_colour{0, 0, 0});
                for (uint8_t level : {colour.red, colour.green, colour.blue})
                    rgba.push_back((uint8_t)((level * 255 + 31) / 63));
                rgba.push_back(index == 0 ? 0 : 255);
            }
        std::string path = std::string(argv[1]) + "/" + flag.name + ".rgba";
        FILE* file = fopen(path.c_str(), "wb");
        if (!file || fwrite(rgba.data(), rgba.size(), 1, file) != 1 || fclose(file) != 0) {
            perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
