// The flag the reader chose last, as each of the page's modules holds it:
// the first shows it, the second records it.
#ifndef FLAG_WEB_CHOSEN_FLAG_H
#define FLAG_WEB_CHOSEN_FLAG_H

#include "frame/point_colours.h"
#include "weaving.h"

struct chosen_flag {
    bool chosen;
    cloth woven;
};

// Before flag_main: the flag chosen woven, where there is one, a cloth of
// many colours with each point in its own colour.
inline void weave_chosen(const chosen_flag& flag)
{
    if (!flag.chosen)
        return;
    weave(flag.woven);
    show_point_colours(flag.woven);
}

#endif
