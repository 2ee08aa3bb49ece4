// The renderer as first written: both waves formed afresh for every point.
// A baseline for the benchmarks only.
#ifndef FLAG_BENCH_LITERAL_RENDERER_H
#define FLAG_BENCH_LITERAL_RENDERER_H

#include <stdint.h>

void draw_flag_literal(int16_t phase);

#endif
