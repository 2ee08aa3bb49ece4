// Nearest-neighbour enlargement, worked out from its definition.
#ifndef FLAG_TESTS_ENLARGEMENT_H
#define FLAG_TESTS_ENLARGEMENT_H

// Output row or column `i` of `count` shows the source one whose share of the
// output, from s x count / source_count up to (s + 1) x count / source_count,
// holds the middle of `i`.
inline int source_under(int i, int count, int source_count)
{
    int s = 0;
    while ((i + 0.5) * source_count >= (s + 1.0) * count)
        s++;
    return s;
}

#endif
