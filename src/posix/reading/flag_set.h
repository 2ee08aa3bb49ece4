// Countries' flags by name, from the 4:3 SVG files of Debian's public-domain
// iso-flags-svg package.
#ifndef FLAG_POSIX_READING_FLAG_SET_H
#define FLAG_POSIX_READING_FLAG_SET_H

#include <string>
#include <vector>

// The names the set answers to, sorted: two-letter ISO 3166 codes and the
// set's other names (basque, scotland, ...), in lower case. None where the
// package is not installed.
std::vector<std::string> flag_names();

// The file of the flag called `name` in any case, or "" where the set has no
// such flag.
std::string flag_file(const std::string& name);

#endif
