// A file the capture writes, as trusted tools write one. A regular file, or a
// name that is free, is written under a new name made beside it and renamed
// into place only once whole, keeping the old file's permissions; a symlink
// is followed to the file it names, which is replaced the same way while the
// link stays. Anything else that takes bytes (standard output as "-", a
// terminal, a pipe, a FIFO, a device) is written straight through, in order.
// Nothing else is ever removed or renamed over.
#ifndef FLAG_POSIX_CAPTURE_OUTPUT_FILE_H
#define FLAG_POSIX_CAPTURE_OUTPUT_FILE_H

#include <sys/stat.h>

#include <string>

#include "frame/byte_sink.h"

// "." where the path names no folder.
std::string folder_of(const std::string& path);

// What a capture's output names: standard output ("-"); a stream, anything
// there that is neither a folder nor a regular file (a device, a FIFO, a
// socket), which can hold no folder of frames; a file by the ending of its
// name; or else a folder.
enum class output_kind { standard_output, stream, gif_file, webp_file, png_file, folder };
output_kind kind_of_output(const std::string& path);

class output_file {
public:
    output_file() = default;
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // False, with the cause in `why()`, where `path` cannot be written.
    bool open(const std::string& path);
    byte_sink sink();
    // After the last byte: true once all of it is in place; false, with the
    // cause in `why()`, where nothing of it is kept.
    bool finish();
    // Gives up the file: a new name made for it is removed, nothing else.
    void abandon();
    // A few words that follow "cannot write PATH: ".
    const std::string& why() const { return why_; }

private:
    static bool take(void* context, const uint8_t* bytes, size_t count);
    bool write_out(const uint8_t* bytes, size_t count);
    bool flush();
    bool failed(const std::string& why);
    bool failed_by(int error);
    bool open_straight(const std::string& path, bool fifo);
    bool make_temporary(const std::string& target, const struct stat* replaced);
    bool temporary_still_ours() const;

    int fd_ = -1;
    bool fd_owned_ = false;       // false for a standard stream, left open
    std::string target_;          // the file renamed over, where one is
    std::string temporary_;       // the name made for the new file, while it exists
    dev_t temporary_device_ = 0;  // what that name was made for, to know it still is
    ino_t temporary_inode_ = 0;
    std::string buffered_;
    std::string why_;
};

#endif
