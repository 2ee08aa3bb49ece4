// An environment given as a list of NAME=value entries, for code that looks
// its variables up through a function as getenv does.
#ifndef FLAG_TESTS_LISTED_ENVIRONMENT_H
#define FLAG_TESTS_LISTED_ENVIRONMENT_H

#include <string>
#include <vector>

// The entries `listed_variable` looks in from now on; they must outlive its use.
void list_environment(const std::vector<std::string>& entries);
// The value of `name` among the listed entries, or null.
const char* listed_variable(const char* name);
// The entries on one line, for a test's trace.
std::string described(const std::vector<std::string>& entries);

#endif
