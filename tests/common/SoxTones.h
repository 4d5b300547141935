#pragma once

#include "common/TempDir.h"

#include <cstdlib>
#include <string>
#include <vector>

// A 16-bit stereo recording at 44100 Hz of sine tones at half scale, one after another, each with
// silence before and after, made by sox in a test's temporary folder.
struct SSoxTone
{
    double frequency;
    double seconds;
};

// The recording's path, or an empty string when sox failed.
inline std::string MakeSoxTones(const CTempDir& dir, const std::string& name, const std::vector<SSoxTone>& tones,
                                double silenceBefore, double silenceAfter)
{
    std::string parts;
    for (size_t k = 0; k < tones.size(); ++k)
    {
        const std::string part = dir / (name + "-part" + std::to_string(k) + ".wav");
        const std::string command = "sox -n -r 44100 -b 16 -c 2 '" + part + "' synth " +
                                    std::to_string(tones[k].seconds) + " sine " + std::to_string(tones[k].frequency) +
                                    " vol 0.5 pad " + std::to_string(silenceBefore) + " " +
                                    std::to_string(silenceAfter);
        if (std::system(command.c_str()) != 0)
            return {};
        parts += " '" + part + "'";
    }
    const std::string path = dir / (name + ".wav");
    if (std::system(("sox" + parts + " '" + path + "'").c_str()) != 0)
        return {};
    return path;
}
