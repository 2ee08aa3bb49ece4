#include <math.h>

// Out of line, so that the argument reaches the x87 rounded to a double, as
// a library cosine would take it.
__attribute__((noinline)) double cos(double angle)
{
    __asm__("fcos" : "+t"(angle));
    return angle;
}
