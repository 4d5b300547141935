#pragma once

#include <wx/string.h>

namespace Ostrel::Codec
{
// Progress sink of the coder. The coder stores its output position here after every block and
// polls the cancel flag between steps; the GUI side subclasses it to show size and log lines.
// GUI thread only.
class CProgress
{
  public:
    virtual ~CProgress() = default;

    // Percent 0 to 100 of the current sample; empty in the base.
    virtual void SetPercent(double percent);
    // One line (or part of one) of the coder's log; empty in the base.
    virtual void Print(const wxString& text);

    void Cancel() { m_cancelled = true; }
    bool IsCancelled() const { return m_cancelled; }

    // Payload offset in bytes where the output stands after the last block.
    int GetPosition() const { return m_position; }
    void SetPosition(int position) { m_position = position; }
    // Bytes of source audio coded so far (at most 16 bits per value).
    int GetByteTotal() const { return m_byteTotal; }
    void AddBytes(int bytes) { m_byteTotal += bytes; }

  private:
    int m_byteTotal = 0;
    int m_position = 0;
    bool m_cancelled = false;
};
} // namespace Ostrel::Codec
