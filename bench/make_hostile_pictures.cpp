// The pictures the reader's bounds are measured with, written into a folder:
// each asks a reader for far more than it shows, besides a large photo of
// each common format.
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <webp/encode.h>

#include "support/picture_files.h"
#include "support/process.h"

namespace {

// Smooth hues with a little noise, as a photo has.
rgba_picture photo(int width, int height)
{
    rgba_picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize((size_t)width * height * 4);
    // The fixed seed gives every call the same noise sequence, so a given size yields the same
    // pixels on each run.
    uint32_t noise = 1;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            noise = noise * 1103515245 + 12345;
            uint8_t* p = &picture.pixels[((size_t)y * width + x) * 4];
            // The top four bits give 0 to 15, so the grain runs from -8 to 7. One grain shifts all
            // three channels alike, and the clamps stop 0 - 8 from wrapping to 248.
            int grain = (int)(noise >> 28) - 8;
            p[0] = (uint8_t)std::min(255, std::max(0, x * 255 / width + grain));
            p[1] = (uint8_t)std::min(255, std::max(0, y * 255 / height + grain));
            p[2] = (uint8_t)std::min(255, std::max(0, 128 + grain));
            p[3] = 255;
        }
    return picture;
}

// Four stripes, for the formats of a few colours.
rgba_picture stripes(int width, int height)
{
    const uint8_t colours[4][4] = {{0, 87, 183, 255}, {255, 215, 0, 255}, {200, 16, 46, 255}, {255, 255, 255, 255}};
    rgba_picture picture;
    picture.width = width;
    picture.height = height;
    // Integer division splits the height into quarters: at 7000 rows, row 1749 still gives stripe
    // 0 and row 1750 gives stripe 1.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            picture.pixels.insert(picture.pixels.end(), colours[y * 4 / height], colours[y * 4 / height] + 4);
    return picture;
}

void write_lossy_webp(const std::string& path, const rgba_picture& picture)
{
    uint8_t* encoded = nullptr;
    // The encoder allocates the output itself, so it must go back through WebPFree, after the
    // string has copied its bytes. The 80 is the lossy quality, on a scale of 0 to 100.
    size_t size = WebPEncodeRGBA(picture.pixels.data(), picture.width, picture.height, picture.width * 4, 80, &encoded);
    write_file(path, std::string((const char*)encoded, size));
    WebPFree(encoded);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_hostile_pictures FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    auto at = [&](const char* name) { return folder + "/" + name; };
    const long gigabyte = 1L << 30;

    write_file(at("frame-bomb.gif"), gif_of_one_frame(1, 1, 30000, 30000, false));
    write_animated_webp(at("animated-tail.webp"), {photo(64, 48), photo(64, 48)});
    if (truncate(at("animated-tail.webp").c_str(), 2 * gigabyte) != 0)
        perror("truncate");
    write_file(at("thin.bmp"), thin_bmp(49999999));
    write_file(at("scans.jpg"), jpeg_of_repeated_scans(photo(16, 16), 100000));
    write_png_with_text(at("text.png"), photo(1, 1), (uint32_t)(1.5 * gigabyte));
    // Flat entities used many times, an SVG of half a million elements, JPEG
    // profile parts and other APP2 markers past any profile's need (and a
    // stream of them, cut into a start and a block to repeat), a WebP canvas
    // smaller than its frame and a chunk claiming more than its file, a cloth
    // of holes, a run-length BMP cut short.
    write_file(at("entity.svg"), svg_of_flat_entity(100 << 10, 15000));
    write_file(at("entity-large.svg"), svg_of_flat_entity(1 << 20, 200000));
    write_file(at("groups.svg"), svg_of_empty_groups(520000));
    write_file(at("profile-parts.jpg"), jpeg_after_app2_markers(photo(64, 48), 2000, 65533, true));
    write_file(at("app2-markers.jpg"), jpeg_after_app2_markers(photo(64, 48), 2000, 65533, false));
    std::string stream = jpeg_after_app2_markers(photo(8, 8), 1000, 65533, true);
    write_file(at("app2-start"), stream.substr(0, 2));
    write_file(at("app2-block"), stream.substr(2, 1000 * 65537));
    write_lossy_webp(at("canvas.webp"), photo(7000, 7000));
    write_file(at("small-canvas.webp"), webp_on_canvas(read_file(at("canvas.webp")), 1, 1));
    write_file(at("alpha-claim.webp"),
               std::string("RIFF\xff\xff\xff\xffWEBPALPH\0\0\0\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 36));
    rgba_picture sparse = photo(4000, 3000);
    for (size_t i = 0; i < sparse.pixels.size() / 4; i++)
        sparse.pixels[i * 4 + 3] = (i / 4000 % 2 == 0 && i % 2 == 0) ? 255 : 0;
    write_picture(at("sparse.png"), sparse, picture_format::png);
    write_picture(at("truncated-rle8.bmp"), stripes(4000, 3000), picture_format::bmp_rle8);
    std::string whole = read_file(at("truncated-rle8.bmp"));
    write_file(at("truncated-rle8.bmp"), whole.substr(0, whole.size() / 2));

    rgba_picture large = photo(4000, 3000);
    write_picture(at("photo.jpg"), large, picture_format::jpeg);
    write_picture(at("photo.webp"), photo(2000, 1500), picture_format::webp);
    write_lossy_webp(at("photo-lossy.webp"), large);
    write_picture(at("photo.bmp"), large, picture_format::bmp);
    write_picture(at("stripes.gif"), stripes(7000, 7000), picture_format::gif);
    write_picture(at("large.png"), photo(7000, 7000), picture_format::png);
    return 0;
}
