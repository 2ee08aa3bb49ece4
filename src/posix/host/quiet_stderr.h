// Standard error sent to /dev/null while a library call runs that prints its
// own complaints there: the run's one message says what went wrong instead.
#ifndef FLAG_POSIX_HOST_QUIET_STDERR_H
#define FLAG_POSIX_HOST_QUIET_STDERR_H

class quiet_stderr {
public:
    quiet_stderr();
    ~quiet_stderr();
    quiet_stderr(const quiet_stderr&) = delete;
    quiet_stderr& operator=(const quiet_stderr&) = delete;

private:
    int saved_;  // stderr as it was, or -1 where it could not be put aside
};

#endif
