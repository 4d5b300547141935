#pragma once

#include <cstdint>
#include <string>

class wxString;

namespace Druvo::Port
{
class CBitStream;

// String field on the wire: a 32-bit big-endian length n, then n bytes of text in Windows-1252,
// no terminator and no padding.

// Writes at most maxLength bytes of text (nullptr: an empty string).
void WriteString(uint32_t maxLength, const char* text, CBitStream& stream);
// The same for a program text, encoded as Windows-1252 first (characters it lacks become '?').
void WriteString(uint32_t maxLength, const wxString& text, CBitStream& stream);

// Reads a string field into buffer (bufferSize bytes, at least 1): keeps the first
// min(n, bufferSize - 1) bytes and a NUL, and moves past the whole field so that the next field is
// read after it. A declared length longer than what is left of the frame reads nothing, leaves an
// empty buffer and marks the stream overrun. Returns the number of bytes kept.
uint32_t ReadString(CBitStream& stream, char* buffer, uint32_t bufferSize);
// The same, returning the kept bytes decoded from Windows-1252.
wxString ReadStringText(CBitStream& stream, uint32_t bufferSize);

// Windows-1252 <-> program text. The five bytes the code page leaves undefined map to the C1
// control characters of the same value, so that every byte survives a round trip.
std::string ToWindows1252(const wxString& text);
wxString FromWindows1252(const char* bytes, std::size_t length);
} // namespace Druvo::Port
