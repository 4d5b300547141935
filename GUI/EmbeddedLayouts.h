#pragma once

#include <span>

// One layout file compiled into the program. Its registration function puts the layout and its icons
// into the in-memory file system (under a tag they share) and loads it into the global layout
// resource; it needs the memory file system handler and the layout handlers, which it installs or
// expects to be installed.
struct SEmbeddedLayout
{
    // Name of the layout's root object, by which code loads it ("ID_FRAME").
    const char* rootName;
    void (*registerLayout)();
};

// Every layout file of GUI/, in no particular order.
std::span<const SEmbeddedLayout> GetEmbeddedLayouts();
