/*
 * Takes a generated sine through the document with real audio: written as a WAVE file, added, cut
 * into a stroke, measured for pitch and selected through the focus to obtain proxies. The stroke
 * cache, document and focus are global objects, created in that order and destroyed in reverse;
 * the focus is given the document's pointer and so goes first.
 */
#include "Model/AppConstants.h"
#include "Model/AudioAccess.h"
#include "Model/AudioFile.h"
#include "Model/CommonStroke.h"
#include "Model/Focus.h"
#include "Model/ProjectDoc.h"
#include "Model/Stroke/StrokeCache.h"
#include "Model/Stroke/StrokeProxy.h"

#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
// A 16-bit mono WAVE file holding a sine of the given frequency.
void WriteSine(const std::string& path, double frequency, int frames)
{
    std::vector<int> values;
    for (int i = 0; i < frames; ++i)
    {
        // Half amplitude keeps the rounded samples within 16384 either way, well inside the 16-bit
        // range that the cast below needs.
        const double x = 0.5 * std::sin(2 * std::numbers::pi * frequency * i / 44100.0);
        values.push_back(static_cast<int16_t>(std::lround(x * 32767)));
    }
    WavBytes::WriteFile(path, WavBytes::Wave({1, 1, 44100, 16}, WavBytes::Pcm16(values)));
}

class CNoView : public CProjectDoc::CSynchronizationHandler
{
  public:
    void Synchronize(int) override {}
};
} // namespace

// The document over the real stroke access: WAVE header, stroke cache, pitch estimate and proxies.
TEST(DocumentWithAudio, AddedStrokeIsCachedAndGetsItsPitch)
{
    CTempDir dir;
    const std::string path = dir / "sine.wav";
    WriteSine(path, 440.0, 44100);
    CAppConstants::Create();
    SetAudioAccess(nullptr);
    CStrokeCache::Create();
    CProjectDoc::Create();
    CProjectDoc* doc = CProjectDoc::Get();

    const int file = doc->AddAudioFile(CAudioFile(wxString(path)), true);
    ASSERT_EQ(1, file);
    const CAudioFile* audio = doc->FindAudioFile(file);
    EXPECT_EQ(44100, audio->m_sampleRate);
    ASSERT_NE(nullptr, audio->m_wholeFileStroke);
    EXPECT_EQ(44100, audio->m_wholeFileStroke->m_end);

    ASSERT_EQ(0, doc->AddStroke(file, 0.5f, 69, 0, 0, 44100, -1, -1, -1, -1, true, 0, false));
    doc->UpdateStructure();
    const CCommonStroke* stroke = doc->FindStroke(doc->GetLastGlobalStrokeID());
    ASSERT_NE(nullptr, stroke);
    EXPECT_NEAR(440.0, stroke->m_pitch, 2.0);
    EXPECT_EQ(2, CStrokeCache::Get()->GetCount()); // whole-file stroke and the new stroke

    // The focus gets this object's address, so it is destroyed explicitly before the view leaves
    // scope.
    CNoView view;
    CFocus::Create(doc, &view);
    CFocus::Get()->SelectInstrument(0, false);
    ASSERT_TRUE(CFocus::Get()->SelectZoneStroke(0, 0, false));
    // Each call hands the caller a proxy of its own to delete, so both are held by unique pointers
    // and the first can go while the second is still used.
    std::unique_ptr<CStrokeProxy> first(CFocus::Get()->GetStrokeProxy());
    std::unique_ptr<CStrokeProxy> second(CFocus::Get()->GetStrokeProxy());
    ASSERT_NE(nullptr, first);
    EXPECT_NE(first.get(), second.get());
    first.reset();
    EXPECT_GT(second->GetLength(), 0); // the copy kept the shared audio

    CFocus::Destroy();
    CProjectDoc::Destroy();
    CStrokeCache::Destroy();
}
