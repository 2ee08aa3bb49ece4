// Files through DOS handles, with no buffering of their own.
#ifndef FLAG_DOS_STDIO_H
#define FLAG_DOS_STDIO_H

#include <stddef.h>

struct FILE {
    unsigned short handle;
};

extern FILE* const stderr;

#define _IONBF 2
#define SEEK_SET 0

FILE* fopen(const char* name, const char* mode);
int fclose(FILE* file);
int setvbuf(FILE* file, char* buffer, int mode, size_t size);
int fseek(FILE* file, long offset, int origin);
size_t fread(void* buffer, size_t size, size_t count, FILE* file);
int fputs(const char* text, FILE* file);

#endif
