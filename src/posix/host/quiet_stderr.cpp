/*
 * Points descriptor 2 at /dev/null for the object's lifetime, which also silences output that
 * bypasses stdio, then restores it from a duplicate.
 */
#include "host/quiet_stderr.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

quiet_stderr::quiet_stderr()
{
    fflush(stderr);
    saved_ = dup(2);
    int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_device >= 0)
        dup2(null_device, 2);
    if (null_device >= 0)
        close(null_device);
}

quiet_stderr::~quiet_stderr()
{
    if (saved_ < 0)
        return;
    dup2(saved_, 2);
    close(saved_);
}
