#pragma once

// An instrument picture for the bundle download's capacity checks: a sample library with one sound
// and little room, and a program partition of two banks of 64 slots, the first holding 60 programs.
// The bundle holds programs of the second bank that use the sound on the instrument and one new
// sound of 200 KB kept in the bundle's folder.
#include "Feature/BundleFiles.h"
#include "FileStream/BINFileStream.h"
#include "Protocol/FileTransfer/File.h"

#include "common/TempDir.h"
#include "ostrel/LibrarianCtrl/FakeCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

struct SBundleCapacityFixture
{
    explicit SBundleCapacityFixture(int programs, uint32_t freeBlocks = 1000)
    {
        using Ostrel::Protocol::FileTransfer::CFile;
        sampLib = Add("Samp Lib", false, 1, freeBlocks);
        program = Add("Program", true, 2, 0);
        command.GetPartition(sampLib).AddFile(CFile(sampLib, 0, 0, "Strings", 4000, 0, 0, 100, 0, 0, 0));
        for (int slot = 0; slot < 60; ++slot)
            command.GetPartition(program).AddFile(
                CFile(program, 0, slot, wxString::Format("Old%d", slot), 100, 0, 0, 6, 0, 0, 0));
        std::filesystem::create_directories(folder.Path() / "Samp Lib/Bank 1");
        CFile item;
        item.SetName("New");
        item.SetType(Ostrel::Protocol::FileTransfer::FourCCFromChars("vsmp"));
        item.SetVersion(1);
        const std::string bytes(200 * 1024, 'n');
        Ostrel::FileStream::CBINFileOutputStream out(folder / "Samp Lib/Bank 1/New.vsmp", &item);
        out.Write(bytes.data(), bytes.size());
        EXPECT_TRUE(out.Close());
        Ostrel::Feature::CManifestMap manifest;
        for (int i = 0; i < programs; ++i)
        {
            wxArrayString sounds;
            sounds.Add("Samp Lib/Bank 1/Strings.vsmp");
            sounds.Add("Samp Lib/Bank 1/New.vsmp");
            manifest[wxString::Format("Program/Bank 2/P%02d.vm2p", i)] = sounds;
        }
        files.FromManifest(manifest);
        files.SetBaseFolder(wxString::FromUTF8(folder.Path().string()));
    }
    int Add(const char* name, bool isProgram, uint32_t banks, uint32_t freeBlocks)
    {
        const int index = command.AddPartition(name, isProgram);
        auto record = command.GetPartition(index).GetRecord();
        record.m_info.m_slotCounted = isProgram;
        record.m_info.m_blockSize = isProgram ? 16 : 1024;
        record.m_info.m_bankCount = banks;
        record.m_freeBlocks = freeBlocks;
        record.m_usedBlocks = 100;
        for (uint32_t bank = 0; bank < banks; ++bank)
        {
            record.m_info.m_banks[bank].m_slotCount = 64;
            Ostrel::Protocol::FileTransfer::CopyNameField(record.m_info.m_banks[bank].m_name,
                                                          wxString::Format("Bank %u", bank + 1).utf8_str());
        }
        command.GetPartition(index).SetRecord(record);
        return index;
    }

    CFakeCommand command;
    CTempDir folder;
    Ostrel::Feature::CBundleFileList files;
    int sampLib = 0;
    int program = 0;
};
