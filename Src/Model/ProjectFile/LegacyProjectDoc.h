#pragma once

#include "Model/ProjectRecord.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

class CProjectDoc;

// Reader of the two oldest project formats (versions 5 and 9), whose records predate instruments
// with their own maps and short loops. ConvertLegacy rebuilds a current document from them.
class CLegacyProjectDoc : public CProjectRecord
{
  public:
    struct SAudioFile : CProjectRecord
    {
        int m_id = 0;
        wxString m_fullName;
        bool m_isEnabled = true;
        int m_sampleRate = -1;
    };
    struct SStroke : CProjectRecord
    {
        int m_globalID = -1;
        int m_fileID = -1;
        int m_strokeType = 0;
        bool m_isEnabled = true;
        int m_strength = -1;
        uint16_t m_relStrength = 0;
        uint16_t m_relStrengthTop = 0;
        bool m_relStrengthEdited = false;
        bool m_relStrengthTopEdited = false;
        double m_begin = 0, m_end = 0, m_start = 0, m_stop = 0;
        float m_gain = 1.0f;
        int m_detune = 0;
        bool m_loopEnabled = false;
        double m_loopStart = 0;
        double m_loopLength = 0;
        bool m_loopDecayEnabled = false;
        float m_loopDecay = 0;
        int m_loopDetune = 0;
        int m_loopXFade = 0; // percent of the loop length
        int m_loopCycle = 0;
        int m_loopLengthAdjust = 0; // cents
        float m_release = 0, m_fadeIn = 0, m_fadeOut = 0;
        int m_sampleRate = -1; // of its audio file; not stored
    };
    struct SZone : CProjectRecord
    {
        int m_no = -1;
        bool m_isEnabled = true;
        int m_mapTopNote = -1;
        std::vector<SStroke> m_strokes;
    };
    struct SNoteInfo : CProjectRecord
    {
        int m_no = -1;
        float m_gain = 1.0f;
        int m_detune = 0;
    };
    struct SInstrumentStroke : CProjectRecord
    {
        int m_id = -1;
        bool m_isChosen = false;
    };
    struct SInstrumentZone : CProjectRecord
    {
        int m_id = -1;
        bool m_isChosen = false;
        std::vector<SInstrumentStroke> m_strokes;
    };
    struct SInstrument : CProjectRecord
    {
        int m_id = -1;
        wxString m_name;
        std::vector<SInstrumentZone> m_zones;
    };

    CLegacyProjectDoc();

    // Reads the file; false with the stream's error code in GetLastError on failure.
    [[nodiscard]] bool Load(const wxString& path);
    int GetLastError() const { return m_lastError; }

    int m_maxGlobalStrokeID = 0;
    int m_maxAudioFileID = 0;
    int m_lastError = 0;
    int m_detune = 0;
    double m_gain = 1.0;
    int m_maxStrength = 0;
    int m_minStrength = 2147483647;
    wxString m_path = "Untitled";
    std::vector<SZone> m_zones;
    std::vector<SNoteInfo> m_notes;
    std::vector<SInstrument> m_instruments;
    std::vector<SAudioFile> m_audioFiles;
};

// Empties the document and rebuilds it from the legacy one: every old zone becomes a common zone
// with its strokes, an instrument zone and a map zone of the default instrument's first map.
[[nodiscard]] bool ConvertLegacy(CProjectDoc& document, const CLegacyProjectDoc& legacy);
