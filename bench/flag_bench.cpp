// Costs of one frame: the core's drawing, its floor, and each display's
// per-frame work.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "display.h"
#include "flag.h"
#include "frame/point_colours.h"
#include "literal_renderer.h"
#include "support/reference_colour_table.h"
#include "support/reference_flag.h"
#include "terminal/terminal_encoder.h"
#include "layout/picture_layout.h"
#include "weaving.h"
#include "window/argb_picture.h"
#include "window/window_scaler.h"

namespace {

struct rgb_triple {
    uint8_t red, green, blue;
};

const int16_t phase_step = 30;

int16_t next_phase(int16_t phase)
{
    return phase + phase_step > 359 ? 0 : (int16_t)(phase + phase_step);
}

// The palette as the program sets it, and a frame buffer to draw into.
void set_up_core()
{
    static bool done;
    if (done)
        return;
    load_flag("no-such-file");  // programs the colour ramps; the file itself never matters
    frame_buffer = far_alloc(frame_size);
    done = true;
}

template <void (*draw)(int16_t)>
void whole_frame(benchmark::State& state)
{
    set_up_core();
    int16_t phase = 0;
    for (auto _ : state) {
        clear_frame();
        draw(phase);
        show_frame();
        benchmark::ClobberMemory();
        phase = next_phase(phase);
    }
}

void frame_floor(benchmark::State& state)
{
    set_up_core();
    for (auto _ : state) {
        memset(frame_buffer, 0, frame_size);
        benchmark::ClobberMemory();
        copy_to_video_memory(frame_buffer);
        benchmark::ClobberMemory();
    }
}

// The same frames with nothing but their stores: each frame's put_pixel calls,
// as the model of the flag lists them, replayed as put_point's stores from a
// list of 16-bit offsets and bytes (72 KB a frame), between the clear and the
// copy.
void frame_store_floor(benchmark::State& state)
{
    set_up_core();
    struct frame_stores {
        std::vector<uint16_t> offsets;
        std::vector<uint8_t> colours;
    };
    std::vector<frame_stores> frames;
    for (int16_t phase : loop_phases) {
        frame_stores stores;
        for (const flag_point& p : reference_points(phase)) {
            stores.offsets.push_back((uint16_t)(p.y * frame_width + p.x));
            stores.colours.push_back((uint8_t)p.colour);
        }
        frames.push_back(stores);
    }
    size_t n = 0;
    for (auto _ : state) {
        // Held in registers: the stores could otherwise change the vectors.
        const uint16_t* offsets = frames[n].offsets.data();
        const uint8_t* colours = frames[n].colours.data();
        size_t count = frames[n].offsets.size();
        clear_frame();
        for (size_t k = 0; k < count; k++)
            put_point(offsets[k], colours[k]);
        show_frame();
        benchmark::ClobberMemory();
        n = (n + 1) % frames.size();
    }
}

// The same frames with each point recorded in a point map as well, as a
// display that colours the pixels itself asks for.
void frame_point_map(benchmark::State& state)
{
    std::vector<uint16_t> map(frame_size);
    point_map = map.data();
    whole_frame<draw_flag>(state);
    point_map = nullptr;
}

// A woven cloth: vertical stripes (one run of a ramp to a stripe), or a ramp
// and now and then a hole chosen afresh for every point, as a reduced
// photograph may give. The bands are woven again afterwards.
void frame_woven(benchmark::State& state, bool stripes)
{
    set_up_core();
    std::vector<uint8_t> ramps(cloth_height * cloth_width);
    uint32_t noise = 1;
    for (size_t n = 0; n < ramps.size(); n++) {
        noise = noise * 1103515245u + 12345u;
        ramps[n] = stripes ? (uint8_t)(n % cloth_width * 3 / cloth_width) : (noise >> 16) % 17 == 0 ? no_point
                                                                                                   : (uint8_t)(noise >> 20 & 3);
    }
    const rest_colour colours[4] = {{0, 0, 0}, {63, 63, 63}, {63, 0, 0}, {0, 22, 45}};
    weave_cloth(ramps.data(), colours, {32, 32, 32});
    whole_frame<draw_flag>(state);
    const rest_colour palette_colours[4] = {{40, 0, 0}, {0, 40, 0}, {0, 0, 40}, {40, 40, 40}};
    weave_cloth(reference_bands().data(), palette_colours, {0, 0, 0});
}

// The usual flag's colour registers, as the core programs them.
const colour_table& loop_colours()
{
    static const colour_table colours = reference_colour_table(1);
    return colours;
}

// The twelve frames of the loop, as video memory holds them.
const std::vector<std::vector<uint8_t>>& loop_frames()
{
    static std::vector<std::vector<uint8_t>> frames;
    if (frames.empty()) {
        set_up_core();
        int16_t phase = 0;
        for (int n = 0; n < 12; n++) {
            clear_frame();
            draw_flag(phase);
            frames.emplace_back(frame_buffer, frame_buffer + frame_size);
            phase = next_phase(phase);
        }
    }
    return frames;
}

// A photograph's like: 320 x 240 of smooth hills of colour under fine noise.
const int photo_width = 320, photo_height = 240;
const std::vector<uint8_t>& photo_pixels()
{
    static std::vector<uint8_t> rgba;
    if (rgba.empty()) {
        rgba.resize((size_t)photo_width * photo_height * 4);
        uint32_t noise = 7;
        for (int y = 0; y < photo_height; y++)
            for (int x = 0; x < photo_width; x++) {
                uint8_t* pixel = &rgba[((size_t)y * photo_width + x) * 4];
                for (int c = 0; c < 3; c++) {
                    noise = noise * 1103515245u + 12345u;
                    double hill = 0.5 + 0.25 * sin(x * (0.021 + 0.007 * c) + y * 0.013 * (c + 1)) +
                                  0.2 * cos(y * (0.027 - 0.006 * c) - x * 0.009 * (2 - c));
                    int value = (int)(hill * 255) + (int)(noise >> 16) % 41 - 20;
                    pixel[c] = (uint8_t)std::min(255, std::max(0, value));
                }
                pixel[3] = 255;
            }
    }
    return rgba;
}

// The photograph woven as a picture of many colours, each point in its own
// colour.
const cloth& photo_cloth()
{
    static cloth woven;
    static bool made;
    if (!made) {
        std::string why;
        if (!cloth_from_pixels(photo_pixels().data(), photo_width, photo_height, woven, why) || !woven.many_colours)
            abort();
        made = true;
    }
    return woven;
}

// The photograph folded and fitted to the cloth, as a picture's start does
// once its rows are read.
void weave_photo(benchmark::State& state)
{
    const std::vector<uint8_t>& rgba = photo_pixels();
    cloth woven;
    std::string why;
    for (auto _ : state)
        if (!cloth_from_pixels(rgba.data(), photo_width, photo_height, woven, why))
            abort();
}

// Draws the frame of `phase` and steps it on to the next.
void draw_and_step(int16_t& phase)
{
    clear_frame();
    draw_flag(phase);
    show_frame();
    phase = next_phase(phase);
}

// Runs `body` with the photograph woven and each point recorded where it is
// drawn, as a display of own colours asks; the bands are woven again after.
// What no point covers takes the usual flag's colour registers.
template <typename Body>
void with_photo(Body body)
{
    set_up_core();
    weave(photo_cloth());
    show_point_colours(photo_cloth());
    body();
    static cloth plain;
    show_point_colours(plain);
    const rest_colour palette_colours[4] = {{40, 0, 0}, {0, 40, 0}, {0, 0, 40}, {40, 40, 40}};
    weave_cloth(reference_bands().data(), palette_colours, {0, 0, 0});
}

// The photograph's frames, drawn with their points recorded.
void frame_photo(benchmark::State& state)
{
    with_photo([&] { whole_frame<draw_flag>(state); });
}

// The photograph's frame held to 256 registers, round and round the loop.
void palette_photo(benchmark::State& state)
{
    with_photo([&] {
        static uint8_t indices[frame_size];
        static colour_table registers;
        int16_t phase = 0;
        for (auto _ : state) {
            state.PauseTiming();
            draw_and_step(phase);
            state.ResumeTiming();
            benchmark::DoNotOptimize(point_colours_in_registers(frame_buffer, loop_colours(), indices, registers));
        }
    });
}

// What the window does each frame with graphics hardware: the colour lookup
// into the 320 x 200 texture.
void present_window_texture(benchmark::State& state)
{
    const auto& frames = loop_frames();
    std::vector<uint32_t> argb(frame_size);
    size_t n = 0;
    for (auto _ : state) {
        picture_to_argb(frames[n].data(), loop_colours(), argb.data(), frame_width * 4);
        benchmark::DoNotOptimize(argb.data());
        n = (n + 1) % frames.size();
    }
}

SDL_Surface* offscreen_screen(int width, int height)
{
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (!screen)
        abort();
    return screen;
}

// What the window does each frame without: the picture drawn into the screen's
// pixels where it changed since the frame before.
void present_window(benchmark::State& state, int width, int height)
{
    const auto& frames = loop_frames();
    SDL_Surface* screen = offscreen_screen(width, height);
    lay_out_window_pixels(width, height);
    draw_window_pixels(frames[0].data(), loop_colours(), (uint32_t*)screen->pixels, screen->pitch);
    size_t n = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(draw_window_pixels(frames[n].data(), loop_colours(), (uint32_t*)screen->pixels, screen->pitch));
        benchmark::ClobberMemory();
        n = (n + 1) % frames.size();
    }
    SDL_FreeSurface(screen);
}

// The same with the photograph, each frame drawn (outside the time) before it
// is shown, as its points' colours are those of the frame drawn last.
void present_window_photo(benchmark::State& state, int width, int height)
{
    with_photo([&] {
        SDL_Surface* screen = offscreen_screen(width, height);
        lay_out_window_pixels(width, height);
        int16_t phase = 0;
        draw_and_step(phase);
        draw_window_pixels(frame_buffer, loop_colours(), (uint32_t*)screen->pixels, screen->pitch);
        for (auto _ : state) {
            state.PauseTiming();
            draw_and_step(phase);
            state.ResumeTiming();
            benchmark::DoNotOptimize(
                draw_window_pixels(frame_buffer, loop_colours(), (uint32_t*)screen->pixels, screen->pitch));
            benchmark::ClobberMemory();
        }
        SDL_FreeSurface(screen);
    });
}

// Every pixel of the 4:3 picture written once: the memory's own floor.
void present_floor(benchmark::State& state, int width, int height)
{
    SDL_Surface* screen = offscreen_screen(width, height);
    const picture_layout layout = lay_out_picture(width, height);
    for (auto _ : state) {
        for (int y = layout.y; y < layout.y + layout.height; y++)
            memset((uint8_t*)screen->pixels + (size_t)y * screen->pitch + layout.x * 4, 0, (size_t)layout.width * 4);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(screen);
}

void present_terminal(benchmark::State& state, int columns, int rows, terminal_colours colours)
{
    const auto& frames = loop_frames();
    cells_encoder.lay_out({columns, rows, 0, 0}, colours);
    double first_bytes = (double)cells_encoder.encode_frame(frames[0].data(), loop_colours()).size();
    double later_bytes = 0;
    long later_frames = 0;
    size_t n = 1;
    for (auto _ : state) {
        const std::string& bytes = cells_encoder.encode_frame(frames[n].data(), loop_colours());
        later_bytes += (double)bytes.size();
        later_frames++;
        n = (n + 1) % frames.size();
    }
    state.counters["first_frame_bytes"] = first_bytes;
    state.counters["later_frame_bytes"] = later_bytes / (double)later_frames;
}

void present_terminal_first(benchmark::State& state, int columns, int rows, terminal_colours colours)
{
    const auto& frames = loop_frames();
    for (auto _ : state) {
        cells_encoder.lay_out({columns, rows, 0, 0}, colours);
        benchmark::DoNotOptimize(cells_encoder.encode_frame(frames[0].data(), loop_colours()).size());
    }
}

// A yardstick for kitty's bytes: the whole picture at that size in 24-bit
// pixels, compressed by zlib at its default level 6, as base64.
// Each pixel takes the frame's pixel under its centre.
int source_at(int x, int y, int width, int height)
{
    return (2 * y + 1) * frame_height / (2 * height) * frame_width + (2 * x + 1) * frame_width / (2 * width);
}

double zlib6_of(const std::vector<uint8_t>& rgb)
{
    uLongf size = compressBound((uLong)rgb.size());
    std::vector<uint8_t> compressed(size);
    compress2(compressed.data(), &size, rgb.data(), (uLong)rgb.size(), 6);
    return (double)((size + 2) / 3 * 4);
}

double zlib6_rgb_base64(const uint8_t* picture, int width, int height)
{
    uint8_t colours[256][3];
    colours_in_8bit(loop_colours().entries, (rgb_triple*)colours);
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const uint8_t* c = colours[picture[source_at(x, y, width, height)]];
            rgb.insert(rgb.end(), c, c + 3);
        }
    return zlib6_of(rgb);
}

// The same of a frame of 0xRRGGBB pixels.
double zlib6_rgb_base64(const uint32_t* frame, int width, int height)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint32_t c = frame[source_at(x, y, width, height)];
            rgb.insert(rgb.end(), {(uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c});
        }
    return zlib6_of(rgb);
}

// The terminal's own pixels: each later frame of the loop as one image at
// the size given, its bytes beside the time to encode it. Laid out anew
// before each frame (outside the time), no image the terminal holds serves
// again, and each frame is sent whole, as the first time round the loop.
void present_terminal_image(benchmark::State& state, const terminal_encoder* encoder, int width, int height,
                            bool each_sent)
{
    const auto& frames = loop_frames();
    const terminal_size size = {width / 8, height / 16, width, height};
    encoder->lay_out(size, terminal_colours::true_colour);
    encoder->encode_frame(frames[0].data(), loop_colours());
    double bytes = 0;
    long count = 0;
    size_t n = 1;
    for (auto _ : state) {
        if (each_sent) {
            state.PauseTiming();
            encoder->lay_out(size, terminal_colours::true_colour);
            state.ResumeTiming();
        }
        bytes += (double)encoder->encode_frame(frames[n].data(), loop_colours()).size();
        count++;
        n = n % (frames.size() - 1) + 1;
    }
    state.counters["frame_bytes"] = bytes / (double)count;
    if (encoder == &kitty_encoder)
        state.counters["zlib6_rgb_base64"] = zlib6_rgb_base64(frames[1].data(), width, height);
}

// The same for the photograph, each frame drawn (outside the time) before
// it is encoded, as its points' colours are those of the frame drawn last.
void present_terminal_photo(benchmark::State& state, const terminal_encoder* encoder, int width, int height,
                            bool each_sent)
{
    with_photo([&] {
        const terminal_size size = {width / 8, height / 16, width, height};
        encoder->lay_out(size, terminal_colours::true_colour);
        int16_t phase = 0;
        draw_and_step(phase);
        encoder->encode_frame(frame_buffer, loop_colours());
        double bytes = 0;
        long count = 0;
        for (auto _ : state) {
            state.PauseTiming();
            draw_and_step(phase);
            if (each_sent)
                encoder->lay_out(size, terminal_colours::true_colour);
            state.ResumeTiming();
            bytes += (double)encoder->encode_frame(frame_buffer, loop_colours()).size();
            count++;
        }
        state.counters["frame_bytes"] = bytes / (double)count;
        if (encoder == &kitty_encoder)
            state.counters["zlib6_rgb_base64"] = zlib6_rgb_base64(
                point_colour_frame(frame_buffer, loop_colours()), width, height);
    });
}

// On a shared machine the fastest repetition is the one least disturbed.
double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

template <typename... Arguments>
void add(const std::string& name, Arguments... arguments)
{
    benchmark::RegisterBenchmark(name.c_str(), arguments...)->ComputeStatistics("min", fastest);
}

int register_benchmarks()
{
    add("frame", whole_frame<draw_flag>);
    add("frame_literal", whole_frame<draw_flag_literal>);
    add("frame_floor", frame_floor);
    add("frame_store_floor", frame_store_floor);
    add("frame_point_map", frame_point_map);
    add("frame_woven/stripes", frame_woven, true);
    add("frame_woven/photograph", frame_woven, false);
    add("frame_photo", frame_photo);
    add("palette_photo", palette_photo);
    add("weave_photo", weave_photo);
    add("present_window_texture", present_window_texture);
    const int screens[][2] = {{640, 480}, {1600, 1200}, {1920, 1080}, {3840, 2160}};
    for (const auto& screen : screens) {
        std::string name = std::to_string(screen[0]) + "x" + std::to_string(screen[1]);
        add("present_window/" + name, present_window, screen[0], screen[1]);
        add("present_floor/" + name, present_floor, screen[0], screen[1]);
    }
    add("present_window_photo/1600x1200", present_window_photo, 1600, 1200);
    const int sizes[][2] = {{80, 24}, {160, 50}, {320, 100}};
    const std::pair<terminal_colours, const char*> colour_modes[] = {
        {terminal_colours::true_colour, "truecolor"},
        {terminal_colours::dithered_256, "256-dithered"},
        {terminal_colours::nearest_256, "256-nearest"},
    };
    for (const auto& mode : colour_modes) {
        for (const auto& size : sizes) {
            std::string name = std::to_string(size[0]) + "x" + std::to_string(size[1]) + "/" + mode.second;
            add("present_terminal/" + name, present_terminal, size[0], size[1], mode.first);
            add("present_terminal_first/" + name, present_terminal_first, size[0], size[1], mode.first);
        }
    }
    // The flag's pictures and the photograph's, each encoded after the last
    // and sent whole.
    using present_picture = void (*)(benchmark::State&, const terminal_encoder*, int, int, bool);
    for (const auto& picture : {std::make_pair((present_picture)present_terminal_image, "image"),
                                std::make_pair((present_picture)present_terminal_photo, "photo")})
        for (const auto& size : {std::make_pair(640, 480), std::make_pair(1280, 960)}) {
            const std::string kind = std::string("present_terminal_") + picture.second;
            const std::string at = std::to_string(size.first) + "x" + std::to_string(size.second);
            for (const auto& protocol :
                 {std::make_pair(&kitty_encoder, "kitty"), std::make_pair(&sixel_encoder, "sixel")})
                add(kind + "/" + protocol.second + "/" + at, picture.first, protocol.first, size.first, size.second,
                    false);
            add(kind + "_sent/kitty/" + at, picture.first, &kitty_encoder, size.first, size.second, true);
        }
    return 0;
}

const int registered = register_benchmarks();

}  // namespace

BENCHMARK_MAIN();
