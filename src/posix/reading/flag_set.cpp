/*
 * Lists the flag pictures in the folder fixed at build time and finds one by name. Both lookups
 * read the folder afresh through each_flag, which turns file names into flag names and calls back
 * until told to stop, so nothing is cached between calls. A folder that cannot be opened gives an
 * empty list or an empty path.
 */
#include "reading/flag_set.h"

#include <dirent.h>
#include <string.h>

#include <algorithm>

#ifndef FLAG_FLAGS_DIR
#error "FLAG_FLAGS_DIR is set by the build"
#endif

namespace {

const char svg_suffix[] = ".svg";

// The set marks the flags that are not a country's with a leading underscore
// (_scotland.svg); users write the name without it.
std::string name_of_file(const char* file_name)
{
    size_t length = strlen(file_name), suffix = sizeof svg_suffix - 1;
    // The length test also keeps the pointer from starting before the name; a bare `.svg` is
    // refused here.
    if (length <= suffix || strcmp(file_name + length - suffix, svg_suffix) != 0)
        return "";
    std::string name(file_name + (file_name[0] == '_'), file_name + length - suffix);
    bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || c == '_';
    });
    return plain ? name : "";
}

// Each name with its file, as the folder holds them.
template <typename visit>
void each_flag(visit&& found)
{
    DIR* folder = opendir(FLAG_FLAGS_DIR);
    if (!folder)
        return;
    while (const dirent* entry = readdir(folder)) {
        std::string name = name_of_file(entry->d_name);
        // True from the callback ends the walk early.
        if (!name.empty() && found(name, std::string(FLAG_FLAGS_DIR "/") + entry->d_name))
            break;
    }
    closedir(folder);
}

}  // namespace

std::vector<std::string> flag_names()
{
    std::vector<std::string> names;
    each_flag([&](const std::string& name, const std::string&) {
        names.push_back(name);
        return false;
    });
    std::sort(names.begin(), names.end());
    return names;
}

std::string flag_file(const std::string& name)
{
    std::string lower = name, file;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; });
    // The path comes from the matching folder entry, so Scotland finds `_scotland.svg`, and the
    // asked name never becomes part of a path.
    each_flag([&](const std::string& candidate, const std::string& path) {
        if (candidate == lower)
            file = path;
        return !file.empty();
    });
    return file;
}
