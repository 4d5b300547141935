#pragma once

// The names of the entries of a folder (no recursion), for tests that check what a write left.
#include <filesystem>
#include <set>
#include <string>

inline std::set<std::string> FolderNames(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}
