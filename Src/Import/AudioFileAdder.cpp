/*
 * Brings a list of audio files, or the WAV files of one folder, into a project by giving each file
 * its own importer. AddFolder only collects paths and passes them to AddFiles, which picks the
 * importer type, through CheckFile when it is to be detected, and goes on after a failed file. The
 * progress and notifier pointers may be null, are tested before each use here and are handed on to
 * the importers.
 */
#include "Import/AudioFileAdder.h"

#include "Import/Importer.h"
#include "Model/AppConstants.h"
#include "RIFF/File.h"

#include <wx/dir.h>
#include <wx/filename.h>

#include <algorithm>
#include <array>
#include <memory>

CAudioFileAdder::CAudioFileAdder(const SImportOptions& options, IImportProgress* progress, IImportNotifier* notifier)
    : m_options(options), m_progress(progress), m_notifier(notifier)
{
}

// The result is that of the last file that failed, or ResultDone when none did, so a failure code
// does not mean that nothing was added.
int CAudioFileAdder::AddFiles(const wxArrayString& files, CProjectDoc& document)
{
    if (m_progress)
        m_progress->SetPercent(0);
    // Runs before the first import, so the user hears of clashing notes while the document is
    // still unchanged by this call.
    if (!m_options.m_multiVelocity && m_options.m_assignMode != 0)
        CheckDuplicates(files);
    int lastFailure = ResultDone;
    const size_t count = files.size();
    for (size_t i = 0; i < count; ++i)
    {
        int type = m_options.m_importerType;
        int result = ResultDone;
        // Type 3 asks for detection: CheckFile answers with an importer type or with
        // ResultNoFiles, which becomes ResultCheckFailed for this file.
        if (type == 3)
        {
            type = CheckFile(files[i]);
            if (type == ResultNoFiles)
                result = ResultCheckFailed;
        }
        if (result == ResultDone)
        {
            std::unique_ptr<CImporter> importer(CImporter::Create(type));
            if (!importer)
                result = ResultCheckFailed;
            else
            {
                importer->SetOptions(m_options);
                importer->SetProgress(m_progress);
                importer->SetNotifier(m_notifier);
                result = importer->Import(files[i], document);
            }
        }
        if (result != ResultDone)
        {
            lastFailure = result;
            continue;
        }
        // A false return from SetPercent means cancel. Files already imported stay in the
        // document. With 3 files the values are 33, 66 and 100; the division is done in double, as
        // whole numbers would give 0 until the last file.
        if (m_progress && !m_progress->SetPercent(static_cast<int>(static_cast<double>(i + 1) / count * 100)))
            return ResultCancelled;
    }
    return lastFailure;
}

// Looks at the folder itself, not at subfolders, and keeps the order in which the directory lists
// its files. A folder that cannot be opened gives ResultNoFiles, just like one without WAV files.
int CAudioFileAdder::AddFolder(const wxString& folder, CProjectDoc& document)
{
    wxArrayString files;
    wxDir dir(folder);
    if (dir.IsOpened())
    {
        // Recordings made elsewhere end in ".wav" as often as in ".WAV": the extension's case is ignored.
        wxString name;
        for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more; more = dir.GetNext(&name))
            if (wxFileName(name).GetExt().IsSameAs("WAV", false))
                files.Add(wxFileName(folder, name).GetFullPath());
    }
    if (files.empty())
        return ResultNoFiles;
    return AddFiles(files, document);
}

// Returns 0, the importer type AddFiles goes on with, or ResultNoFiles. A wrong extension is
// refused without a message; the other refusals tell the notifier.
int CAudioFileAdder::CheckFile(const wxString& path)
{
    if (!wxFileName(path).GetExt().IsSameAs("WAV", false))
        return ResultNoFiles;
    bool opens = false;
    {
        // The inner scope closes the file before UnsupportedEncodingText is given the same path.
        Ostrel::RIFF::TplFile<Ostrel::RIFF::CForm> riff(path);
        opens = riff.IsOpen() && riff.GetForm();
    }
    if (opens)
    {
        // An encoding the reader cannot convert would be added as silence: refuse it here.
        const wxString unsupported = UnsupportedEncodingText(path);
        if (unsupported.empty())
            return 0;
        if (m_notifier)
            m_notifier->ShowError(unsupported, UnsupportedFormatCaption);
        return ResultNoFiles;
    }
    if (m_notifier)
        m_notifier->ShowError(wxString::Format("Unable to open %s.", path), "Unable to open audio file");
    return ResultNoFiles;
}

// Only informs: the file list is left as it is. A single file cannot clash, so it returns early.
void CAudioFileAdder::CheckDuplicates(const wxArrayString& files)
{
    if (files.size() <= 1)
        return;
    CImporterWAV importer;
    importer.SetOptions(m_options);
    importer.SetProgress(m_progress);
    std::array<int, 128> counts{};
    for (const wxString& file : files)
    {
        int note = 0, strokeType = 0;
        // Files without a usable note are left out; the range test also keeps the index inside the
        // 128 counters.
        if (importer.GetNote(file, note, strokeType) && note >= 0 && note <= 127)
            ++counts[static_cast<size_t>(note)];
    }
    wxString list;
    // Going through the counters lists the clashes in note order, whatever the order of the files.
    // Two files on note 60 give one entry ending in "(2 files)".
    for (int note = 0; note < 128; ++note)
        if (counts[static_cast<size_t>(note)] > 1)
            list += wxString::Format("%s%s (%d files)", list.empty() ? "" : ", ", NoteNumberToName(note),
                                     counts[static_cast<size_t>(note)]);
    if (!list.empty() && m_notifier)
        m_notifier->ShowInformation(
            wxString::Format("Input file duplicates was found for zone: %s.\n\nSamples will not be added from the "
                             "duplicates.",
                             list),
            "Input file duplicates");
}
