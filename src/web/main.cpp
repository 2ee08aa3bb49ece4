// The program in a browser tab. The page calls main once for each run, so
// every run starts on a machine just switched on.
#include "flag.h"
#include "machine.h"

int main()
{
    switch_on_machine();
    return flag_main();
}
