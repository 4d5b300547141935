#pragma once

#include <wx/string.h>

#include "Model/ProjectFile/detail/Utf8Check.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// Line-oriented text reader and writer under the project file: indented "key = value" lines and
// block markers, read back strictly in the order they were written. Every operation returns one of
// the codes below (0 = success); callers stop at the first non-zero code and pass it up unchanged.
//
// Files are written as UTF-8 to a temporary file beside the target and renamed into place only by
// a successful Close(), so a failed save never leaves a half-written project under the real name.
// Files are read as UTF-8, or as Windows-1252 when they are not valid UTF-8; CR LF line ends are
// accepted. A read error after the open gives 3 at the line that needed the missing bytes.
// Numbers are written and parsed independently of the user's locale.
class CProjectFileStream
{
  public:
    enum EError
    {
        ErrSuccess = 0,
        ErrFileExists = 1,
        ErrFileMissing = 2,
        ErrOpen = 3,
        ErrParse = 4,
        ErrWrite = 5,
        ErrFormat = 6,
        ErrVersion = 7,
    };

    explicit CProjectFileStream(const wxString& path);
    ~CProjectFileStream();
    CProjectFileStream(const CProjectFileStream&) = delete;
    CProjectFileStream& operator=(const CProjectFileStream&) = delete;

    // 1 when the file exists and overwrite is false; 3 when the temporary file cannot be created.
    [[nodiscard]] int OpenForWrite(bool overwrite);
    // Finishes a written file: flushes, and renames it over the target. 5 when any write failed or
    // the file cannot be put in place (the target then stays as it was). Without Close the
    // temporary file is removed by the destructor.
    [[nodiscard]] int Close();
    // 2 when the file does not exist, 3 when it cannot be read.
    [[nodiscard]] int OpenForRead();

    const wxString& GetPath() const { return m_path; }
    void SetVersion(int version) { m_version = version; }
    int GetVersion() const { return m_version; }
    void Indent();
    void Unindent();

    // Keys and block lines are ASCII.
    [[nodiscard]] int WriteLine(std::string_view text);
    int WriteInt(std::string_view key, int value);
    [[nodiscard]] int WriteBool(std::string_view key, bool value);
    int WriteDouble(std::string_view key, double value);
    [[nodiscard]] int WriteFloat(std::string_view key, float value);
    // The low 32 bits as a signed decimal.
    [[nodiscard]] int WriteDate(std::string_view key, int64_t value);
    // Line breaks in the value are written as spaces: the format has one value per line.
    [[nodiscard]] int WriteString(std::string_view key, const wxString& value);

    // Each reader consumes exactly one line and leaves its output untouched on error.
    int ExpectLine(std::string_view text);
    // The value is everything after the first "=", stripped of white space on both sides.
    [[nodiscard]] int ReadString(std::string_view key, wxString& value);
    // Text that is not a number reads as 0 without an error; "nan" and "inf" are not numbers.
    [[nodiscard]] int ReadDouble(std::string_view key, double& value);
    int ReadFloat(std::string_view key, float& value);
    [[nodiscard]] int ReadLong(std::string_view key, long& value);
    int ReadInt(std::string_view key, int& value);
    [[nodiscard]] int ReadShort(std::string_view key, short& value);
    int ReadDate(std::string_view key, int64_t& value);
    // True exactly when the number is 1.
    [[nodiscard]] int ReadBool(std::string_view key, bool& value);

    static wxString GetErrorText(int code);
    static wxString GetErrorAdvice(int code);

  private:
    [[nodiscard]] int WriteRaw(std::string_view key, std::string_view value);
    void CloseInput();
    // Reads more of the file behind what is unread; false at its end or on a read error.
    bool Fill();
    // Whether every byte of the file is UTF-8, the bytes still unread looked at without reading them.
    bool IsWholeFileUtf8();
    // A text of the file as the file's encoding reads it.
    wxString Decode(std::string_view text);
    // The next line (as the file holds it) without its line end; an empty line past the end of the
    // file. Valid until the next call.
    std::string_view NextLine();
    // The value text (as the file holds it, stripped) of the next line when its key matches.
    [[nodiscard]] int ReadValue(std::string_view key, std::string_view& value);
    // ReadValue, then `convert` on the value text; the output stays untouched on error.
    template <typename Convert> int ReadConverted(std::string_view key, Convert convert);
    void RemoveTemporary();

    wxString m_path;
    int m_version = 0;
    int m_level = 0;
    std::string m_indentation;
    bool m_openForRead = false;
    bool m_openForWrite = false;
    bool m_writeFailed = false;
    FILE* m_output = nullptr;
    std::string m_temporaryPath;
    // The file is read a buffer at a time, as the readers go: a project of many strokes is never
    // held whole. Lines are taken apart as bytes; the encoding matters only to texts (ReadString).
    enum class EEncoding
    {
        Undecided, // no text so far needed it
        Utf8,
        Windows1252,
    };
    static constexpr size_t ChunkBytes = 256 * 1024;
    int m_input = -1;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_begin = 0; // the unread bytes of the buffer: [m_begin, m_end)
    size_t m_end = 0;
    bool m_isAtEnd = false;
    bool m_hasReadFailed = false;
    CUtf8Check m_check; // every byte read so far
    EEncoding m_encoding = EEncoding::Undecided;
    std::string m_line; // reused by the writers
};
