#include <stdio.h>
#include <string.h>

#include "dos_call.h"

static const unsigned short standard_error_handle = 2;
static FILE standard_error = {standard_error_handle};
FILE* const stderr = &standard_error;

// The program has one file open at a time.
static FILE open_file;

// Every file is opened for reading; the mode is "rb" or "r", which DOS does not
// tell apart.
FILE* fopen(const char* name, const char*)
{
    dos_registers call = {0x3D00, 0, 0, near_address(name)};
    if (open_file.handle != 0 || !dos_call(call))
        return nullptr;
    open_file.handle = (unsigned short)call.ax;
    return &open_file;
}

int fclose(FILE* file)
{
    dos_registers call = {0x3E00, file->handle, 0, 0};
    file->handle = 0;
    return dos_call(call) ? 0 : -1;
}

// Streams are never buffered, so there is nothing to set.
int setvbuf(FILE*, char*, int mode, size_t)
{
    return mode == _IONBF ? 0 : -1;
}

int fseek(FILE* file, long offset, int origin)
{
    if (origin != SEEK_SET || offset < 0)
        return -1;
    dos_registers call = {0x4200, file->handle, (uint32_t)offset >> 16, (uint32_t)offset & 0xFFFF};
    return dos_call(call) ? 0 : -1;
}

// DOS may hand back less than asked of a device, so the read goes on until
// the items are whole or the file has ended.
size_t fread(void* buffer, size_t size, size_t count, FILE* file)
{
    static const size_t largest_request = 0xFFFF;
    size_t wanted = size * count, got = 0;
    while (got < wanted) {
        size_t request = wanted - got < largest_request ? wanted - got : largest_request;
        dos_registers call = {0x3F00, file->handle, request, near_address((char*)buffer + got)};
        if (!dos_call(call) || call.ax == 0)
            break;
        got += (uint16_t)call.ax;
    }
    return size ? got / size : 0;
}

int fputs(const char* text, FILE* file)
{
    dos_registers call = {0x4000, file->handle, strlen(text), near_address(text)};
    return dos_call(call) && (uint16_t)call.ax == call.cx ? 0 : -1;
}
