#pragma once

#include "RIFF/Form.h"
#include "RIFF/Media.h"

#include <wx/ffile.h>

#include <memory>

namespace Ostrel::RIFF
{
// The root of the tree: a stdio file (wxFFile). Its own position and size fields stay 0; reads,
// writes and seeks act on the file's stdio position.
class CFile : public CMedia
{
  public:
    // Opens the file in the given stdio mode ("rb" to read, "r+b" to edit in place).
    CFile(const wxString& path, const wxString& mode);
    ~CFile() override;

    bool IsOpen() const { return m_file.IsOpened(); }
    // Length of the file in bytes; -1 when it is not open.
    int64_t GetFileLength() const;
    const wxString& GetName() const { return m_file.GetName(); }

    void Rewind() override;
    size_t Read(void* buffer, size_t length) override;
    size_t Write(const void* buffer, size_t length) override;
    size_t WriteAt(int64_t offset, const void* buffer, size_t length) override;
    // Inserts at the current position by moving the tail of the file behind the new bytes.
    size_t Insert(const void* buffer, size_t length) override;
    int64_t Tell() override;
    [[nodiscard]] bool Seek(int64_t offset) override;
    void AddChild(CMedia* child) override;
    // Reads at an absolute offset and leaves the file position as it was.
    virtual size_t ReadAt(int64_t offset, void* buffer, size_t length);

  protected:
    wxFFile m_file;
};

// A file whose root is read as a form of type T (a CForm or a class derived from it) when it opens.
template <class T> class TplFile : public CFile
{
  public:
    explicit TplFile(const wxString& path) : CFile(path, "rb")
    {
        if (IsOpen())
            m_form = std::make_unique<T>(this);
    }
    ~TplFile() override { m_form.reset(); }

    // Null when the file did not open.
    T* GetForm() const { return m_form.get(); }
    CForm::CIterator Begin() { return m_form->Begin(); }
    CForm::CIterator End() { return m_form->End(); }

  private:
    std::unique_ptr<T> m_form;
};
} // namespace Ostrel::RIFF
