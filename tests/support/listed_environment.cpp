/*
 * Keeps a pointer to the list given, which must be set before the first lookup; where a name comes
 * twice, the first entry wins.
 */
#include "listed_environment.h"

static const std::vector<std::string>* listed;

void list_environment(const std::vector<std::string>& entries)
{
    listed = &entries;
}

const char* listed_variable(const char* name)
{
    for (const std::string& entry : *listed)
        if (entry.compare(0, entry.find('='), name) == 0)
            return entry.c_str() + entry.find('=') + 1;
    return nullptr;
}

std::string described(const std::vector<std::string>& entries)
{
    std::string text;
    for (const std::string& entry : entries)
        text += entry + " ";
    return text;
}
