#pragma once

// Runs a short Python script (its zipfile module is the independent maker and reader of the
// archives the tests use) and gives back what it printed.

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

inline std::string RunPython(const std::string& folder, const std::string& script)
{
    const std::string path = folder + "/script.py";
    std::ofstream(path) << "import sys, zipfile, os\n" << script;
    const std::string command = "python3 '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        throw std::runtime_error("python3 did not start");
    std::string output;
    std::array<char, 4096> buffer;
    while (size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        output.append(buffer.data(), got);
    return output;
}
