/*
 * Starts programs with fork and exec for the tests and collects their exit status and output,
 * beside small helpers for files, signals and folders. A child first calls end_with_parent, then
 * has its standard streams replaced, and run_in_child ends it in the new program or an error
 * status. run_process reads two pipes to their end before it reaps the child. background_process
 * sends the output to two temporary files, which wait_for_exit reads back once it has reaped the
 * child; from then on `ended_` keeps its pid from being signalled or waited for again.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

bool wait_until(const std::function<bool()>& done, int milliseconds, int interval)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        // The clock is read only after `done` has said no, so even 0 milliseconds gives it one
        // chance.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        usleep((useconds_t)interval * 1000);
    }
    return true;
}

bool catches_signal(int pid, int signal_number)
{
    std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("SigCgt:");
    if (at == std::string::npos)
        return false;
    // The kernel writes a hexadecimal mask in which signal n is bit n - 1: a handler for SIGTERM
    // (15) shows as 4000, and 0x4000 >> 14 & 1 is 1.
    unsigned long long caught = std::stoull(status.substr(at + 7), nullptr, 16);
    return caught >> (signal_number - 1) & 1;
}

void end_with_parent()
{
    // The setting lasts through exec but is not inherited by fork, so each forked child has to
    // make the call itself.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

void run_in_child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::string& directory)
{
    // Comes before execvp, which looks the program up on the PATH that is set by then.
    apply_environment(environment);
    if (!directory.empty() && chdir(directory.c_str()) != 0)
        _exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit leaves out the exit handlers and buffered output that
    // the child copied from the test.
    _exit(127);
}

bool process_result::exited_with(int code) const
{
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == code;
}

void apply_environment(const std::vector<std::string>& environment)
{
    for (const std::string& change : environment) {
        // The first '=' divides name and value: "A=b=c" sets A to "b=c", "A=" sets it to nothing,
        // and "A" alone unsets it.
        size_t equals = change.find('=');
        if (equals == std::string::npos)
            unsetenv(change.c_str());
        else
            setenv(change.substr(0, equals).c_str(), change.substr(equals + 1).c_str(), 1);
    }
}

process_result run_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::string& directory)
{
    int out_pipe[2], err_pipe[2];
    // The pipes' own descriptors close at exec, while the copies dup2 makes on 1 and 2 do not
    // carry the flag and stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        end_with_parent();
        dup2(open("/dev/null", O_RDONLY), 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        run_in_child(argv, environment, directory);
    }
    // While the parent held a write end, read would never report the end and the loop below would
    // not finish.
    close(out_pipe[1]);
    close(err_pipe[1]);

    process_result result;
    // Both pipes are watched together: a child blocked on one full pipe would never finish the
    // other.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; i++) {
            // Once the writers have gone, poll may report POLLHUP without POLLIN; the read then
            // returns 0 and retires the pipe. poll skips entries whose descriptor is negative.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[4096];
            ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, (size_t)got);
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_count--;
            }
        }
    }
    waitpid(child, &result.wait_status, 0);
    return result;
}

static std::string output_file(const char* what)
{
    // mkstemp puts the chosen name over the X's, so the string must be writable and afterwards
    // holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "flag-output-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error(std::string("mkstemp failed for ") + what);
    close(fd);
    return pattern;
}

background_process::background_process(const std::vector<std::string>& argv,
                                       const std::vector<std::string>& environment, const std::string& directory)
    : out_path_(output_file("stdout")), err_path_(output_file("stderr"))
{
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        end_with_parent();
        dup2(open("/dev/null", O_RDONLY), 0);
        dup2(open(out_path_.c_str(), O_WRONLY | O_TRUNC), 1);
        dup2(open(err_path_.c_str(), O_WRONLY | O_TRUNC), 2);
        run_in_child(argv, environment, directory);
    }
}

background_process::~background_process()
{
    // A child already reaped is left alone, since its pid may belong to another process by now.
    // Otherwise waitpid follows the kill so that no zombie stays behind.
    if (!ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    unlink(out_path_.c_str());
    unlink(err_path_.c_str());
}

bool background_process::wait_for_exit(int milliseconds)
{
    // `waited` adds up the 5 ms sleeps, so 0 means a single look without sleeping. After the end
    // was seen once, the loop is skipped and the stored result stands.
    for (int waited = 0; !ended_; waited += 5) {
        pid_t done = waitpid(pid_, &result_.wait_status, WNOHANG);
        if (done == pid_) {
            ended_ = true;
            result_.out = read_file(out_path_);
            result_.err = read_file(err_path_);
            break;
        }
        if (waited >= milliseconds)
            return false;
        usleep(5000);
    }
    return true;
}

bool background_process::running()
{
    // This look can itself reap the program and fill in result().
    return !wait_for_exit(0);
}

void background_process::send_signal(int signal_number)
{
    if (!ended_)
        kill(pid_, signal_number);
}

temporary_folder::temporary_folder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "flag-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

temporary_folder::~temporary_folder()
{
    std::error_code ignored;
    // The form with an error code does not throw for a file it cannot remove, as a destructor must
    // not.
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    // A file that cannot be opened gives an empty string and no error; catches_signal thus answers
    // false for a process that is gone.
    contents << in.rdbuf();
    return contents.str();
}

void write_file(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
}
