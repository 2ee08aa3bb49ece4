// Writes the flag image that goes with the program: an uncompressed 8-bit BMP
// of 200 x 120 whose colour table holds the four ramps and whose pixels show
// the flag at rest.
#include <getopt.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "flag.h"
#include "display.h"

static void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back((uint8_t)(value >> (8 * i)));
}

static const char usage_text[] =
    "Usage: make_flag_bmp [OPTION]... OUTPUT\n"
    "Writes the flag image that goes with flag to the file OUTPUT.\n"
    "\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n";

static int refuse(const std::string& why)
{
    fprintf(stderr, "make_flag_bmp: %s (see make_flag_bmp --help)\n", why.c_str());
    return 2;
}

int main(int argc, char** argv)
{
    const option options[] = {{"help", no_argument, nullptr, 'h'},
                              {"version", no_argument, nullptr, 'V'},
                              {nullptr, 0, nullptr, 0}};
    opterr = 0;
    for (int found; (found = getopt_long(argc, argv, "hV", options, nullptr)) != -1;) {
        if (found == 'h') {
            fputs(usage_text, stdout);
            return 0;
        }
        if (found == 'V') {
            puts("make_flag_bmp " FLAG_VERSION);
            return 0;
        }
        return refuse(std::string("unknown option '") + argv[optind - 1] + "'");
    }
    if (argc - optind != 1)
        return refuse(argc == optind ? "no output file named" : "only one output file can be named");
    const char* output = argv[optind];

    const uint32_t width = 200, height = 120, headers = 14 + 40, table = 256 * 4;
    const uint32_t pixels = width * height;  // a 200-byte row needs no padding
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put_le(out, headers + table + pixels, 4);
    put_le(out, 0, 4);
    put_le(out, headers + table, 4);
    put_le(out, 40, 4);
    put_le(out, width, 4);
    put_le(out, height, 4);
    put_le(out, 1, 2);
    put_le(out, 8, 2);
    put_le(out, 0, 4);  // no compression
    put_le(out, pixels, 4);
    put_le(out, 2835, 4);  // 72 dpi
    put_le(out, 2835, 4);
    put_le(out, 256, 4);
    put_le(out, 0, 4);

    // Colour table entries are blue, green, red, reserved; the ramps follow
    // one another in index order.
    for (const colour_ramp& ramp : palette_ramps)
        for (uint8_t k = 0; k < ramp_levels; k++) {
            uint8_t level = intensity_to_8bit(k);
            out.push_back((uint8_t)(level * ramp.blue));
            out.push_back((uint8_t)(level * ramp.green));
            out.push_back((uint8_t)(level * ramp.red));
            out.push_back(0);
        }

    // Rows are stored bottom-up; the bands are grey, blue and red from the top.
    const uint8_t rest = 40;
    for (uint32_t stored = 0; stored < height; stored++) {
        uint32_t row = height - 1 - stored;
        uint8_t colour = (uint8_t)((row < 40 ? grey_ramp : row < 80 ? blue_ramp : red_ramp) + rest);
        out.insert(out.end(), width, colour);
    }

    FILE* file = fopen(output, "wb");
    if (!file || fwrite(out.data(), 1, out.size(), file) != out.size() || fclose(file) != 0) {
        perror(output);
        return 1;
    }
    return 0;
}
