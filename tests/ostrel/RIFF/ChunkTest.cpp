/*
 * Writes small RIFF files from bytes and checks how the chunk classes walk and edit them. The
 * walking tests open a file through TplFile<CForm>, step through its direct children and compare
 * the values copied from each. Chunk sizes include the 8-byte header, and a form has 4 more bytes
 * for its type, so the root's first child starts at 12. The editing tests build the form and child
 * by hand on one open file, put bytes into the child, close the file and compare it whole with a
 * freshly built one.
 */
#include "RIFF/File.h"
#include "RIFF/Form.h"

#include "common/TempDir.h"
#include "ostrel/RIFF/WavBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostrel::RIFF;
using namespace WavBytes;

namespace
{
// Holds plain copies, so the values can still be compared after WalkFile has closed the file.
struct SChild
{
    std::string id;
    int64_t base;
    int64_t size;
    bool isForm;
    std::string formType;
};

std::string Text(FourCC code)
{
    return CChunk::TagToText(code).ToStdString();
}

std::vector<SChild> Walk(CForm& form)
{
    std::vector<SChild> children;
    const auto end = form.End();
    for (auto it = form.Begin(); it != end; ++it)
    {
        CChunk* child = it.Current();
        // The walk itself decides which class a child gets; the cast only finds out, and a plain
        // chunk is left with an empty form type.
        auto* asForm = dynamic_cast<CForm*>(child);
        children.push_back({Text(child->GetId()), child->GetBase(), child->GetSize(), asForm != nullptr,
                            asForm ? Text(asForm->GetFormType()) : ""});
        // Turns a walk that never reaches its end into a wrong count instead of a hanging test.
        if (children.size() > 1000)
            break;
    }
    return children;
}

std::vector<SChild> WalkFile(const std::string& path)
{
    TplFile<CForm> file(path);
    EXPECT_TRUE(file.IsOpen());
    // A file that did not open has no form, so the caller sees an empty list and fails on its
    // count.
    return file.GetForm() ? Walk(*file.GetForm()) : std::vector<SChild>{};
}
} // namespace

TEST(RiffChunk, OddPayloadIsFollowedByPadByte)
{
    CTempDir dir;
    WriteFile(dir / "a.riff", Form("RIFF", "TEST", Chunk("one ", {7}) + Chunk("two ", {1, 2})));
    const auto children = WalkFile(dir / "a.riff");
    ASSERT_EQ(2u, children.size());
    EXPECT_EQ("one ", children[0].id);
    EXPECT_EQ(12, children[0].base);
    // 8 bytes of header and 1 of payload: the pad byte is not part of the size, but the walk steps
    // over it, so the next chunk starts at 12 + 9 + 1 = 22.
    EXPECT_EQ(9, children[0].size);
    EXPECT_EQ(22, children[1].base); // 10 bytes after the first one's start
    EXPECT_EQ("two ", children[1].id);
}

TEST(RiffChunk, ListInsideRiffIsAFormWhoseChildrenAreNotVisited)
{
    CTempDir dir;
    WriteFile(dir / "a.riff",
              Form("RIFF", "WAVE", Form("LIST", "INFO", Chunk("INAM", {'x', 0})) + Chunk("data", {1, 2, 3, 4})));
    const auto children = WalkFile(dir / "a.riff");
    // INAM lies inside the LIST form and is not counted; only LIST and data are direct children of
    // the root.
    ASSERT_EQ(2u, children.size());
    EXPECT_TRUE(children[0].isForm);
    EXPECT_EQ("LIST", children[0].id);
    EXPECT_EQ("INFO", children[0].formType);
    EXPECT_EQ("data", children[1].id);
}

TEST(RiffChunk, FormEndsExactlyAtItsStatedSize)
{
    CTempDir dir;
    // Trailing bytes after the form are not children.
    WriteFile(dir / "a.riff", Form("RIFF", "TEST", Chunk("one ", {1, 2})) + Chunk("junk", {1, 2, 3, 4}));
    EXPECT_EQ(1u, WalkFile(dir / "a.riff").size());
}

TEST(RiffChunk, FormWithoutChildrenYieldsAnEmptyWalk)
{
    CTempDir dir;
    WriteFile(dir / "a.riff", Form("RIFF", "TEST", {}));
    TplFile<CForm> file(dir / "a.riff");
    ASSERT_NE(nullptr, file.GetForm());
    // An empty form still has its 8-byte header and the 4 bytes of its type.
    EXPECT_EQ(12, file.GetForm()->GetSize());
    EXPECT_TRUE(file.Begin() == file.End());
}

TEST(RiffChunk, FormStatedPastTheEndOfFileEndsAtTheEnd)
{
    CTempDir dir;
    // The last argument replaces the size field, so the form claims far more bytes than the file
    // holds.
    WriteFile(dir / "a.riff", Form("RIFF", "TEST", Chunk("one ", {1, 2}) + Chunk("two ", {}), 100000));
    const auto children = WalkFile(dir / "a.riff");
    ASSERT_EQ(2u, children.size());
    EXPECT_EQ("two ", children[1].id);
}

TEST(RiffChunk, ChunkSizeNearTwoToThe32DoesNotWrapTheWalk)
{
    // 0xFFFFFFFF + 8 overflows 32 bits to 7: a 32-bit walk would step back and loop for ever.
    for (uint32_t stated : {0xFFFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFF7u, 0x80000000u, 0x7FFFFFFFu})
    {
        SCOPED_TRACE(stated);
        CTempDir dir;
        WriteFile(dir / "a.riff", Form("RIFF", "TEST", Chunk("big ", {1, 2, 3, 4}, stated) + Chunk("two ", {})));
        const auto children = WalkFile(dir / "a.riff");
        // Every stated size puts the end of the first chunk far beyond the file, so the second
        // chunk is never reached.
        ASSERT_EQ(1u, children.size());
        // The size is kept in 64 bits: 0xFFFFFFFF + 8 gives 4294967303.
        EXPECT_EQ(int64_t(stated) + 8, children[0].size);
    }
}

TEST(RiffChunk, ChildHeaderCutByTheFormEndEndsTheWalk)
{
    CTempDir dir;
    // The form states 4 + 8 + 4 bytes: room for one child and half of a second header.
    WriteFile(dir / "a.riff", Form("RIFF", "TEST", Chunk("one ", {}) + Chunk("two ", {}), 16));
    // The form ends at 8 + 16 = 24 and the first child fills 12 to 20. The 4 bytes left are too
    // few for another 8-byte header.
    EXPECT_EQ(1u, WalkFile(dir / "a.riff").size());
}

TEST(RiffChunk, HeaderReadPastTheEndReadsAsZero)
{
    CTempDir dir;
    WriteFile(dir / "a.riff", Bytes{'R', 'I'});
    TplFile<CForm> file(dir / "a.riff");
    ASSERT_NE(nullptr, file.GetForm());
    EXPECT_FALSE(file.GetForm()->IsHeaderComplete());
    // The size field lies past the end and reads as 0, so only the 8 bytes of the header are
    // counted.
    EXPECT_EQ(8, file.GetForm()->GetSize());
    EXPECT_TRUE(file.Begin() == file.End());

    WriteFile(dir / "b.riff", Bytes{});
    TplFile<CForm> empty(dir / "b.riff");
    // An empty file still opens and yields a form, unlike a missing one, which yields none.
    ASSERT_NE(nullptr, empty.GetForm());
    EXPECT_EQ(0u, empty.GetForm()->GetId());
    EXPECT_EQ(8, empty.GetForm()->GetSize());
}

TEST(RiffChunk, MissingFileDoesNotOpen)
{
    CTempDir dir;
    TplFile<CForm> file(dir / "missing.riff");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(nullptr, file.GetForm());
}

TEST(RiffChunk, ReadThroughAChunkMovesEveryLevel)
{
    CTempDir dir;
    WriteFile(dir / "a.riff", Form("RIFF", "TEST", Chunk("one ", {10, 11, 12, 13})));
    TplFile<CForm> file(dir / "a.riff");
    CForm& form = *file.GetForm();
    // A chunk reads its header where its parent stands, so the form has to be moved to the first
    // child before the chunk is built.
    form.Seek(12);
    CChunk chunk(&form);
    EXPECT_EQ(8, chunk.GetPosition());
    uint8_t bytes[2];
    ASSERT_EQ(2u, chunk.ReadData(bytes, 2, 0));
    EXPECT_EQ(10, bytes[0]);
    EXPECT_EQ(2, chunk.GetDataPosition());
    // The form counts from its own start: 12 for the child's base, 8 for its header and 2 bytes
    // read. The root form starts at 0, so the file position is the same.
    EXPECT_EQ(22, form.GetPosition());
    EXPECT_EQ(22, file.Tell());
}

namespace
{
// Opens a file for editing and builds its root form and first child.
struct SEditable
{
    explicit SEditable(const std::string& path) : file(path, "r+b"), form(&file)
    {
        EXPECT_TRUE(form.Seek(12));
        child = std::make_unique<CChunk>(&form);
    }
    CFile file;
    CForm form;
    std::unique_ptr<CChunk> child;
};
} // namespace

TEST(RiffChunk, PutIntoAnEmptyChunkInsertsEverything)
{
    CTempDir dir;
    WriteFile(dir / "a.riff", Form("RIFF", "TEST", Chunk("one ", {}) + Chunk("two ", {9, 9})));
    {
        SEditable e(dir / "a.riff");
        // Seek takes a position in the parent, hence the added base, while GetPosition counts from
        // the chunk's own start.
        e.child->Seek(e.child->GetBase() + 8);
        const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        EXPECT_EQ(10u, e.child->Put(ten, 10));
        EXPECT_EQ(18, e.child->GetSize());
        // Header, form type, the first chunk grown from 8 to 18, and the second chunk of 10: the
        // form grows by 10 along with its child.
        EXPECT_EQ(8 + 4 + 18 + 10, e.form.GetSize());
    }
    EXPECT_EQ(Form("RIFF", "TEST", Chunk("one ", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) + Chunk("two ", {9, 9})),
              ReadFile(dir / "a.riff"));
}

TEST(RiffChunk, PutOverwritesWhatTheChunkHoldsAndInsertsTheRest)
{
    CTempDir dir;
    WriteFile(dir / "a.riff", Form("RIFF", "TEST", Chunk("one ", {0, 0, 0, 0}) + Chunk("two ", {9, 9})));
    {
        SEditable e(dir / "a.riff");
        // Position 4 of a chunk of size 12: 8 bytes overwrite (size field and payload), 2 are inserted.
        e.child->Seek(e.child->GetBase() + 4);
        const uint8_t ten[10] = {4, 0, 0, 0, 1, 2, 3, 4, 5, 6};
        // From position 4 the chunk still holds 12 - 4 = 8 bytes to overwrite. The other 2 are
        // inserted, which makes 12 + 2 = 14.
        EXPECT_EQ(10u, e.child->Put(ten, 10));
        EXPECT_EQ(14, e.child->GetSize());
    }
    // The enclosing sizes grew by 2: the chunk's own field was rewritten from its new size.
    EXPECT_EQ(Form("RIFF", "TEST", Chunk("one ", {1, 2, 3, 4, 5, 6}) + Chunk("two ", {9, 9})),
              ReadFile(dir / "a.riff"));
}

TEST(RiffChunk, InsertAtTheEndOfTheFileAppends)
{
    CTempDir dir;
    WriteFile(dir / "a.riff", Form("RIFF", "TEST", Chunk("one ", {1, 2})));
    {
        SEditable e(dir / "a.riff");
        // The child's end, 12 + 10 = 22, is also the end of the file, so nothing has to be moved
        // and both bytes are added there.
        e.child->Seek(e.child->GetBase() + e.child->GetSize());
        const uint8_t two[2] = {3, 4};
        EXPECT_EQ(2u, e.child->Put(two, 2));
    }
    EXPECT_EQ(Form("RIFF", "TEST", Chunk("one ", {1, 2, 3, 4})), ReadFile(dir / "a.riff"));
}

TEST(RiffChunk, TagToTextIsLowByteFirst)
{
    EXPECT_EQ("fmt ", Text(MakeFourCC('f', 'm', 't', ' ')));
    // The first character sits in the lowest byte: 'f' is 0x66, and the final space, 0x20, is the
    // highest.
    EXPECT_EQ(0x20746D66u, TagFmt);
}
