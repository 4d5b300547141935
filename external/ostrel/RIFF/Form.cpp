/*
 * Loads and saves a container chunk and walks its children, using the form's own file position as
 * the cursor. The iterator rewinds the form, builds one chunk object per child header and steps by
 * absolute offsets, so a caller may read inside a child between two steps without upsetting the
 * walk.
 */
#include "RIFF/Form.h"

#include <algorithm>
#include <utility>

namespace Ostrel::RIFF
{
CForm::CForm(CMedia* parent) : CChunk(parent)
{
    ReadFormType();
}

CForm::~CForm()
{
    // Children still alive keep a pointer to this form; they must not outlive it.
    m_children.clear();
}

void CForm::Rewind()
{
    Seek(m_base + FormHeaderBytes);
}

void CForm::ReadFormType()
{
    // Set before the read, so a form cut inside its type field keeps the four blanks.
    m_formType = TagBlank;
    uint8_t field[4];
    Seek(m_base + ChunkHeaderBytes);
    if (Read(field, 4) == 4)
        m_formType = ReadU32LE(field);
}

void CForm::AddChild(CMedia* child)
{
    m_children.push_back(child);
}

void CForm::ForgetChild(CMedia* child)
{
    m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
}

void CForm::LoadFrom(CMedia* parent)
{
    CChunk::LoadFrom(parent);
    ReadFormType();
}

void CForm::SaveTo(CMedia* parent)
{
    CChunk::SaveTo(parent);
    uint8_t field[4];
    WriteU32LE(field, m_formType);
    Put(field, sizeof field);
}

CForm::CIterator::CIterator(CForm* form, bool begin) : m_form(form)
{
    m_form->Rewind();
    if (begin)
        m_current = Next();
}

CForm::CIterator::~CIterator()
{
    delete m_current;
}

// The source gives up its child, so just one of the two iterators deletes it.
CForm::CIterator::CIterator(CIterator&& other) noexcept
    : m_form(other.m_form), m_current(std::exchange(other.m_current, nullptr))
{
}

CChunk* CForm::CIterator::Next()
{
    // A child header must fit inside the form; a header cut by the form's end ends the walk.
    if (m_form->GetPosition() + ChunkHeaderBytes > m_form->GetSize())
        return nullptr;
    auto* chunk = new CChunk(m_form);
    if (!chunk->IsHeaderComplete())
    {
        delete chunk;
        return nullptr;
    }
    // CForm reads the header itself, so the plain chunk is dropped and the position set back to
    // the child's first byte.
    if (IsFormId(chunk->GetId()))
    {
        const int64_t base = chunk->GetBase();
        delete chunk;
        m_form->Seek(base);
        chunk = new CForm(m_form);
    }
    return chunk;
}

CForm& CForm::CIterator::operator*()
{
    m_form->Seek(m_current->GetBase());
    return *m_form;
}

CForm::CIterator& CForm::CIterator::operator++()
{
    if (!m_current)
        return *this;
    const int64_t size = m_current->GetSize();
    // An odd payload is followed by a pad byte: a stated size of 5 gives size 13, and the next
    // header lies 14 bytes on.
    m_form->Seek(m_current->GetBase() + size + (size & 1));
    delete m_current;
    m_current = Next();
    return *this;
}
} // namespace Ostrel::RIFF
