/*
 * Prefixes a command with setpriv, or changes a path's owner, only when the effective user is
 * root; otherwise both functions leave things as they are.
 */
#include "unprivileged.h"

#include <unistd.h>

#include <stdexcept>

static const unsigned nobody = 65534;

std::vector<std::string> unprivileged(const std::vector<std::string>& argv)
{
    if (geteuid() != 0)
        return argv;
    std::vector<std::string> as_nobody = {"setpriv", "--reuid=" + std::to_string(nobody),
                                          "--regid=" + std::to_string(nobody), "--clear-groups"};
    as_nobody.insert(as_nobody.end(), argv.begin(), argv.end());
    return as_nobody;
}

void give_to_unprivileged(const std::string& path)
{
    // Changes this one path; anything already inside keeps its owner.
    if (geteuid() == 0 && chown(path.c_str(), nobody, nobody) != 0)
        throw std::runtime_error("cannot hand " + path + " to nobody");
}
