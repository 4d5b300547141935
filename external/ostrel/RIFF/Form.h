#pragma once

#include "RIFF/Chunk.h"

#include <vector>

namespace Ostrel::RIFF
{
// A container chunk ("RIFF", "FORM" or "LIST"): after the header a 4-byte form type, then child
// chunks from offset 12. "FORM" is read like "RIFF" (little-endian sizes).
class CForm : public CChunk
{
  public:
    // As CChunk, then the form type; position ends at 12.
    explicit CForm(CMedia* parent);
    ~CForm() override;

    // Seeks to the first child (base + 12).
    void Rewind() override;

    void AddChild(CMedia* child) override;
    void LoadFrom(CMedia* parent) override;
    void SaveTo(CMedia* parent) override;

    FourCC GetFormType() const { return m_formType; }
    // Chunks built on this form that are still alive (no operation of the program reads it).
    const std::vector<CMedia*>& GetChildren() const { return m_children; }
    void ForgetChild(CMedia* child);

    // Walks the children in file order. The iterator owns the current child (a CChunk, or a CForm
    // for "RIFF", "FORM" and "LIST" children). The walk ends at the form's stated size, at a child
    // header that does not fit in the form, or at a header that cannot be read in full; every step
    // moves forward by at least 8 bytes, so a walk always ends.
    class CIterator
    {
      public:
        CIterator(CForm* form, bool begin);
        ~CIterator();
        CIterator(const CIterator&) = delete;
        CIterator& operator=(const CIterator&) = delete;
        CIterator(CIterator&& other) noexcept;

        // Seeks to the child's header and returns the form, so that the caller builds its own typed
        // chunk there with the form as parent.
        CForm& operator*();
        CIterator& operator++();
        bool operator==(const CIterator& other) const { return m_current == other.m_current; }
        bool operator!=(const CIterator& other) const { return !(*this == other); }
        // The current child; null at the end.
        CChunk* Current() const { return m_current; }

      private:
        CChunk* Next();

        CForm* m_form;
        CChunk* m_current = nullptr;
    };

    CIterator Begin() { return CIterator(this, true); }
    CIterator End() { return CIterator(this, false); }

  protected:
    void ReadFormType();

    FourCC m_formType = TagBlank;
    std::vector<CMedia*> m_children;
};
} // namespace Ostrel::RIFF
