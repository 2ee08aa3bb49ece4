// The cloth: the ramp each grid point takes, the colour each ramp shows at
// rest, and the rule that shades a colour at rest into the 64 levels of its
// ramp.
#include "flag.h"

static const int16_t band_rows = 40;

struct ramp_per_row {
    uint8_t first_index[cloth_height];
};

// The top band grey, the middle one blue, the rest red.
static constexpr ramp_per_row three_bands()
{
    ramp_per_row bands = {};
    for (int16_t i = 0; i < cloth_height; i++)
        bands.first_index[i] = i < band_rows ? grey_ramp : i < 2 * band_rows ? blue_ramp : red_ramp;
    return bands;
}

static constexpr rest_colour at_rest(const colour_ramp& ramp)
{
    return {(uint8_t)(ramp.red * rest_level), (uint8_t)(ramp.green * rest_level), (uint8_t)(ramp.blue * rest_level)};
}

static const ramp_per_row bands = three_bands();
static uint8_t woven_ramps[cloth_height * cloth_width];
static uint8_t woven_run_ends[cloth_height * cloth_width];

const uint8_t* cloth_ramps = bands.first_index;
int16_t cloth_row_step = 1;
int16_t cloth_column_step = 0;
const uint8_t* cloth_run_ends = 0;
rest_colour cloth_colours[4] = {at_rest(palette_ramps[0]), at_rest(palette_ramps[1]), at_rest(palette_ramps[2]),
                                at_rest(palette_ramps[3])};
rest_colour cloth_background = {0, 0, 0};
// Set by a platform whose cloth has more colours than the ramps; here, beside
// the cloth, so that a display can set it without the frame buffer's seam.
uint16_t* point_map = 0;

void weave_cloth(const uint8_t* ramps, const rest_colour colours[4], rest_colour background)
{
    for (int16_t n = 0; n < cloth_height * cloth_width; n++)
        woven_ramps[n] = ramps[n] == no_point ? no_point : (uint8_t)(ramps[n] * ramp_levels);
    for (int16_t row = 0; row < cloth_height * cloth_width; row += cloth_width)
        for (int16_t end = cloth_width, c = cloth_width - 1; c >= 0; c--) {
            if (c + 1 < cloth_width && woven_ramps[row + c] != woven_ramps[row + c + 1])
                end = (int16_t)(c + 1);
            woven_run_ends[row + c] = (uint8_t)end;
        }
    cloth_ramps = woven_ramps;
    cloth_run_ends = woven_run_ends;
    cloth_row_step = cloth_width;
    cloth_column_step = 1;
    for (int16_t ramp = 0; ramp < 4; ramp++)
        cloth_colours[ramp] = colours[ramp];
    cloth_background = background;
}

// Each step lighter adds one to the colour's value (its brightest channel)
// and keeps its hue and saturation, so the red ramp's level k is (k, 0, 0)
// and every colour shows the waves as strongly as the palette's own ramps
// do. Steps past the top of the scale, where a bright colour such as pure red
// or gold has no more value to give, wash its other channels toward white
// instead, a top'th of the way each, so that it still shows the light. Only
// white shows nothing but shade, and black (the darkest grey) nothing but
// light.
rest_colour shade_on_scale(rest_colour rest, int16_t level, int16_t rest_at, int16_t top)
{
    int16_t brightest = rest.red > rest.green ? rest.red : rest.green;
    if (rest.blue > brightest)
        brightest = rest.blue;
    int16_t value = (int16_t)(brightest + level - rest_at);
    int16_t past_top = past_the_top(value, top);
    value = held_to_scale(value, top);
    if (brightest == 0)
        return {(uint8_t)value, (uint8_t)value, (uint8_t)value};
    auto shaded = [&](uint8_t channel) {
        int16_t scaled = (int16_t)((2 * channel * value + brightest) / (2 * brightest));
        return washed(scaled, past_top, top);
    };
    return {shaded(rest.red), shaded(rest.green), shaded(rest.blue)};
}

rest_colour shade(rest_colour rest, uint8_t level)
{
    return shade_on_scale(rest, level, rest_level, ramp_levels - 1);
}
