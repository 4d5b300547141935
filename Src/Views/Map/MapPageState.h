#pragma once

#include "Model/MapInfo.h"

class CFocus;
class CProjectDoc;

// What the map page's controls show and which of them take input, read from the document and the
// focus at every update. Plain values, so the rules are tested without a window.
struct SMapPageState
{
    // Transpose up and down and the "Map" button: the document has a zone.
    bool hasZones = false;
    double globalGain = 0;
    int globalDetune = 0;

    // The focused map stroke's part; without one the stroke controls are disabled, the gain shows
    // 1.0 and the detune 0, and the "Enabled" box keeps what it showed.
    bool hasMapStroke = false;
    bool isStrokeEnabled = false;
    int rootKey = -1;
    int upperKey = -1;
    double strokeGain = 1.0;
    int strokeDetune = 0;
    bool areStrokeControlsEnabled = false; // root key, upper key, gain, detune

    // 0 pitched, 1 unpitched, 2 random; another value shows no button.
    int playMode = 0;

    // The focused map's part; without a map these controls keep what they showed.
    bool hasMap = false;
    bool canNormalise = false; // also "Reset All" of the gains: the map has an enabled stroke
    double octaveGains[CMapInfo::MacroCount] = {};
};

SMapPageState ReadMapPageState(const CProjectDoc& document, const CFocus& focus);
