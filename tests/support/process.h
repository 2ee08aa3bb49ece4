// Runs a program to its end and collects what it printed.
#ifndef FLAG_TESTS_PROCESS_H
#define FLAG_TESTS_PROCESS_H

#include <functional>
#include <string>
#include <vector>

// How long a test waits for what must come (a window, a frame, an end): a
// loaded machine may be slow, and only a test that fails waits it out.
const int patient_milliseconds = 60000;

// Asks `done` every `interval` milliseconds until it answers true, for at most
// `milliseconds` by the clock; its last answer.
bool wait_until(const std::function<bool()>& done, int milliseconds = patient_milliseconds, int interval = 20);

struct process_result {
    int wait_status = 0;
    std::string out;
    std::string err;

    bool exited_with(int code) const;
};

// `environment` holds "NAME=value" to set and "NAME" to unset, on top of this
// process's own environment. Standard input is /dev/null.
process_result run_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::string& directory = "");

// A program left running while the test acts on it; its output goes to files.
// A program still running when the object goes is killed.
class background_process {
public:
    background_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                       const std::string& directory = "");
    ~background_process();
    background_process(const background_process&) = delete;
    background_process& operator=(const background_process&) = delete;

    // True once the program has ended within `milliseconds`; result() then holds
    // its status and output.
    bool wait_for_exit(int milliseconds);
    bool running();
    void send_signal(int signal_number);
    int pid() const { return pid_; }
    const process_result& result() const { return result_; }

private:
    int pid_ = -1;
    bool ended_ = false;
    std::string out_path_, err_path_;
    process_result result_;
};

// A fresh folder under the system's temporary folder, removed with its contents
// when the object goes.
class temporary_folder {
public:
    temporary_folder();
    ~temporary_folder();
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);
// Whether the process has a handler of its own for the signal, as
// /proc/PID/status tells.
bool catches_signal(int pid, int signal_number);
// Whether a file's text ends with a newline, as one written by a line at a
// time is once it is whole.
inline bool ends_with_newline(const std::string& text)
{
    return !text.empty() && text.back() == '\n';
}
void write_file(const std::string& path, const std::string& contents);
void apply_environment(const std::vector<std::string>& environment);
// In a forked child: the child is killed when the test that made it dies.
void end_with_parent();
// In a forked child: the environment changes and the folder applied, `argv`
// runs in place of the child (found on PATH).
[[noreturn]] void run_in_child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                               const std::string& directory);

#endif
