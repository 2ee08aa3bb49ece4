// Programs that refuse to run as root, or should not: run as the user nobody
// when the tests are root, else as the tests' own user.
#ifndef FLAG_TESTS_UNPRIVILEGED_H
#define FLAG_TESTS_UNPRIVILEGED_H

#include <string>
#include <vector>

// `argv` as the unprivileged user runs it.
std::vector<std::string> unprivileged(const std::vector<std::string>& argv);

// Hands a folder of the tests to that user.
void give_to_unprivileged(const std::string& path);

#endif
