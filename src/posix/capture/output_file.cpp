/*
 * Sorts output paths into kinds and writes one output through a file descriptor. Opening a path
 * follows its links and picks one of two routes: a temporary file beside the target, or a
 * descriptor written straight through. Encoders then push bytes through the sink into a shared
 * buffer, which is flushed as it fills. Finishing flushes the rest, closes the descriptor and
 * renames the temporary file into place; abandoning, which the destructor also does, drops
 * whatever was not finished. The first failure is kept as the cause and stops later flushes.
 */
#include "capture/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>

#include "host/breaks.h"

// A threshold, not a cap: a chunk is appended whole before the size is checked, so the buffer can
// grow past 65536 bytes.
static const size_t buffer_size = 1 << 16;
static const int most_links_followed = 40;  // as many as the kernel follows in one name

// "out/a.gif" gives "out", "/a.gif" gives "/" and "a.gif" gives ".".
std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

static bool ends_with(const std::string& path, const char* ending)
{
    size_t length = strlen(ending);
    return path.size() >= length && strcasecmp(path.c_str() + path.size() - length, ending) == 0;
}

// This process's own open files by the names Linux gives them: written
// through as they are, at their place, never opened afresh.
static int descriptor_named(const std::string& path)
{
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
        size_t length = strlen(folder);
        // At most six digits may follow the folder, so atoi cannot overflow; "/dev/fd/3" gives 3,
        // while a bare "/dev/fd/" is passed over.
        if (path.compare(0, length, folder) != 0 || path.size() == length || path.size() > length + 6)
            continue;
        if (path.find_first_not_of("0123456789", length) == std::string::npos)
            return atoi(path.c_str() + length);
    }
    return -1;
}

output_kind kind_of_output(const std::string& path)
{
    if (path == "-")
        return output_kind::standard_output;
    // Whatever it is open to, a file too, as "-" is.
    int descriptor = descriptor_named(path);
    if (descriptor >= 0 && fcntl(descriptor, F_GETFD) != -1)
        return output_kind::stream;
    // stat follows links, so a link to a device counts as a stream. Folders and regular files fall
    // through to the name's ending.
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode))
        return output_kind::stream;
    if (ends_with(path, ".gif"))
        return output_kind::gif_file;
    if (ends_with(path, ".webp"))
        return output_kind::webp_file;
    return ends_with(path, ".png") ? output_kind::png_file : output_kind::folder;
}

static std::string in_folder(const std::string& folder, const std::string& name)
{
    return folder == "." ? name : folder == "/" ? "/" + name : folder + "/" + name;
}

static bool read_link(const std::string& path, std::string& target)
{
    std::string bytes(256, '\0');
    for (;;) {
        ssize_t length = readlink(path.c_str(), &bytes[0], bytes.size());
        if (length < 0)
            return false;
        // readlink cuts a long target without saying so. A completely filled buffer may therefore
        // be a cut one: a 256-byte target is read again with room for 512.
        if ((size_t)length < bytes.size()) {
            target = bytes.substr(0, (size_t)length);
            return true;
        }
        bytes.resize(bytes.size() * 2);
    }
}

output_file::~output_file()
{
    abandon();
}

bool output_file::failed(const std::string& why)
{
    if (why_.empty())
        why_ = why;
    return false;
}

bool output_file::failed_by(int error)
{
    return failed(strerror(error));
}

bool output_file::open(const std::string& path)
{
    if (path == "-") {
        fd_ = 1;
        return true;
    }
    std::string named = path;
    for (int links = 0;; links++) {
        // Checked on every round and before lstat, as these names are themselves links on Linux
        // and a user's link may lead to one.
        int descriptor = descriptor_named(named);
        if (descriptor >= 0) {
            fd_ = descriptor;
            return true;
        }
        struct stat found;
        // A missing name is free to be made, also when a dangling link led to it.
        if (lstat(named.c_str(), &found) != 0)
            return errno == ENOENT ? make_temporary(named, nullptr) : failed_by(errno);
        if (S_ISLNK(found.st_mode)) {
            std::string target;
            // Forty links are followed; meeting a forty-first fails, which also ends a loop of
            // links.
            if (links == most_links_followed)
                return failed_by(ELOOP);
            if (!read_link(named, target))
                return failed_by(errno);
            // A relative target counts from the link's own folder: "out/a.gif" linking to "b.gif"
            // leads to "out/b.gif".
            named = target[0] == '/' ? target : in_folder(folder_of(named), target);
            continue;
        }
        if (S_ISDIR(found.st_mode))
            return failed_by(EISDIR);
        if (S_ISREG(found.st_mode))
            return make_temporary(named, &found);
        return open_straight(named, S_ISFIFO(found.st_mode));
    }
}

// A FIFO waits here for its reader, as long as no break comes.
bool output_file::open_straight(const std::string& path, bool fifo)
{
    // Without O_NONBLOCK, opening a FIFO that has no reader would block inside the call, and the
    // loop could not look for a break.
    int flags = O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | (fifo ? O_NONBLOCK : 0);
    int fd;
    while ((fd = ::open(path.c_str(), flags)) < 0 && !pending_break()) {
        if (fifo && errno == ENXIO)  // no reader yet
            usleep(break_check_milliseconds * 1000);
        else if (errno != EINTR)
            break;
    }
    if (fd < 0)
        return failed_by(errno);
    if (fifo)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    fd_owned_ = true;
    return true;
}

// Made by exclusive creation, so no link or file already there is opened; the
// name is short whatever the target's, and another run makes another.
bool output_file::make_temporary(const std::string& target, const struct stat* replaced)
{
    std::string folder = folder_of(target);
    std::string name = in_folder(folder, ".flag-XXXXXX");
    // Fills in the X's within the name itself. The file shares the target's folder so that the
    // rename stays on one file system.
    int fd = mkostemp(&name[0], O_CLOEXEC);
    if (fd < 0)
        return failed("cannot make a new file in " + folder + ": " + strerror(errno));
    struct stat made;
    fstat(fd, &made);
    // Recorded before the permissions are set, so that abandoning on a failure there can close and
    // remove the new file.
    fd_ = fd;
    fd_owned_ = true;
    temporary_ = name;
    temporary_device_ = made.st_dev;
    temporary_inode_ = made.st_ino;
    target_ = target;

    mode_t mode;
    if (replaced) {
        mode = replaced->st_mode & 07777;
        // Where the owner cannot be kept, neither are the set-user and set-group bits.
        if ((replaced->st_uid != made.st_uid || replaced->st_gid != made.st_gid) &&
            fchown(fd, replaced->st_uid, replaced->st_gid) != 0)
            mode &= 0777;
    } else {
        // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives
        // mode 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Comes after fchown, since a change of owner can clear the set-user and set-group bits.
    if (fchmod(fd, mode) != 0) {
        failed_by(errno);
        abandon();
        return false;
    }
    return true;
}

byte_sink output_file::sink()
{
    return byte_sink{take, this};
}

bool output_file::take(void* context, const uint8_t* bytes, size_t count)
{
    output_file& self = *(output_file*)context;
    self.buffered_.append((const char*)bytes, count);
    return self.buffered_.size() < buffer_size || self.flush();
}

// A break gives up the write. Written straight through, the bytes go in steps
// that fit the room there is, so a reader that stops reading holds the run no
// longer than a break takes to come.
bool output_file::flush()
{
    // After a failure the buffer still holds bytes that may already be written; another try could
    // write them twice.
    if (!why_.empty())
        return false;
    bool straight = temporary_.empty();
    size_t written = 0;
    while (written < buffered_.size()) {
        if (pending_break())
            return failed_by(EINTR);
        size_t step = buffered_.size() - written;
        if (straight) {
            pollfd room = {fd_, POLLOUT, 0};
            int ready = poll(&room, 1, break_check_milliseconds);
            if (ready < 0 && errno != EINTR)
                return failed_by(errno);
            if (ready <= 0)
                continue;
            step = std::min(step, (size_t)PIPE_BUF);
        }
        ssize_t count = write(fd_, buffered_.data() + written, step);
        // A short write carries on from where it stopped and an interrupted one is retried; a
        // count of zero becomes an error, or the loop might never end.
        if (count > 0)
            written += (size_t)count;
        else if (count == 0 || errno != EINTR)
            return failed_by(count == 0 ? EIO : errno);
    }
    buffered_.clear();
    return true;
}

bool output_file::temporary_still_ours() const
{
    struct stat now;
    return lstat(temporary_.c_str(), &now) == 0 && now.st_dev == temporary_device_ && now.st_ino == temporary_inode_;
}

bool output_file::finish()
{
    bool whole = flush();
    if (whole && !temporary_.empty() && !temporary_still_ours())
        whole = failed("the new file " + temporary_ + " was taken away");
    // Closed before the rename, because close can still report a failed write. Clearing the member
    // first keeps abandon from closing the same descriptor twice.
    if (whole && fd_owned_) {
        int closing = fd_;
        fd_ = -1;
        if (close(closing) != 0)
            whole = failed_by(errno);
    }
    if (whole && !temporary_.empty() && rename(temporary_.c_str(), target_.c_str()) != 0)
        whole = failed(std::string("cannot put it in place: ") + strerror(errno));
    if (!whole) {
        abandon();
        return false;
    }
    temporary_.clear();
    fd_ = -1;
    return true;
}

// Can be called repeatedly and after finish, when nothing is left to drop. The cause of a failure
// is kept, so callers may still read it afterwards.
void output_file::abandon()
{
    if (fd_owned_ && fd_ >= 0)
        close(fd_);
    fd_ = -1;
    fd_owned_ = false;
    if (!temporary_.empty() && temporary_still_ours())
        unlink(temporary_.c_str());
    temporary_.clear();
    buffered_.clear();
}
