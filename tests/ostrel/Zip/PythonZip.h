#pragma once

// Runs the archive tools no one here wrote, as independent makers and readers of the archives the
// tests use: a short Python script (its zipfile module) or an Info-ZIP command (zip, unzip, zipinfo).

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

// What the command printed (standard output and error) and its exit status.
struct SToolRun
{
    int m_status = -1;
    std::string m_output;
};

inline SToolRun RunTool(const std::string& command)
{
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        throw std::runtime_error("the command did not start: " + command);
    SToolRun run;
    std::array<char, 4096> buffer;
    while (size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.m_output.append(buffer.data(), got);
    const int status = ::pclose(pipe);
    run.m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes for the shell around a path the test made.
inline std::string Quoted(const std::string& path)
{
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the script in the folder and gives back what it printed on its standard output.
inline std::string RunPython(const std::string& folder, const std::string& script)
{
    const std::string path = folder + "/script.py";
    std::ofstream(path) << "import sys, zipfile, os\n" << script;
    const std::string command = "python3 " + Quoted(path);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        throw std::runtime_error("python3 did not start");
    std::string output;
    std::array<char, 4096> buffer;
    while (size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        output.append(buffer.data(), got);
    return output;
}

// A Python script that makes every entry of the archive whose name holds `namePart` declare `size`
// bytes, in its local header and in the central directory, its data left as it is.
inline std::string DeclaredSizeScript(const std::string& archive, const std::string& namePart, uint32_t size)
{
    return "a = " + Quoted(archive) +
           "\n"
           "d = bytearray(open(a, 'rb').read())\n"
           "for sig, at, length, name in ((b'PK\\x03\\x04', 22, 26, 30), (b'PK\\x01\\x02', 24, 28, 46)):\n"
           "    p = d.find(sig)\n"
           "    while p >= 0:\n"
           "        n = int.from_bytes(d[p + length:p + length + 2], 'little')\n"
           "        if b'" +
           namePart + "' in d[p + name:p + name + n]:\n            d[p + at:p + at + 4] = (" + std::to_string(size) +
           ").to_bytes(4, 'little')\n"
           "        p = d.find(sig, p + 1)\n"
           "open(a, 'wb').write(d)\n";
}
