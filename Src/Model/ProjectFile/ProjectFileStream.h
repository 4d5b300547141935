#pragma once

#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Line-oriented text reader and writer under the project file: indented "key = value" lines and
// block markers, read back strictly in the order they were written. Every operation returns one of
// the codes below (0 = success); callers stop at the first non-zero code and pass it up unchanged.
//
// Files are written as UTF-8 to a temporary file beside the target and renamed into place only by
// a successful Close(), so a failed save never leaves a half-written project under the real name.
// Files are read as UTF-8, or as Windows-1252 when they are not valid UTF-8; CR LF line ends are
// accepted. Numbers are written and parsed independently of the user's locale.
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
    int OpenForWrite(bool overwrite);
    // Finishes a written file: flushes, and renames it over the target. 5 when any write failed or
    // the file cannot be put in place (the target then stays as it was). Without Close the
    // temporary file is removed by the destructor.
    int Close();
    // 2 when the file does not exist, 3 when it cannot be read.
    int OpenForRead();

    const wxString& GetPath() const { return m_path; }
    void SetVersion(int version) { m_version = version; }
    int GetVersion() const { return m_version; }
    void Indent();
    void Unindent();

    int WriteLine(const wxString& text);
    int WriteInt(const wxString& key, int value);
    int WriteBool(const wxString& key, bool value);
    int WriteDouble(const wxString& key, double value);
    int WriteFloat(const wxString& key, float value);
    // The low 32 bits as a signed decimal.
    int WriteDate(const wxString& key, int64_t value);
    // Line breaks in the value are written as spaces: the format has one value per line.
    int WriteString(const wxString& key, const wxString& value);

    // Each reader consumes exactly one line and leaves its output untouched on error.
    int ExpectLine(const wxString& text);
    // The value is everything after the first "=", stripped of white space on both sides.
    int ReadString(const wxString& key, wxString& value);
    // Text that is not a number reads as 0 without an error; "nan" and "inf" are not numbers.
    int ReadDouble(const wxString& key, double& value);
    int ReadFloat(const wxString& key, float& value);
    int ReadLong(const wxString& key, long& value);
    int ReadInt(const wxString& key, int& value);
    int ReadShort(const wxString& key, short& value);
    int ReadDate(const wxString& key, int64_t& value);
    // True exactly when the number is 1.
    int ReadBool(const wxString& key, bool& value);

    static wxString GetErrorText(int code);
    static wxString GetErrorAdvice(int code);

private:
    int WriteRaw(const wxString& line);
    // The next line without its line end; an empty line past the end of the file.
    wxString NextLine();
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
    std::vector<wxString> m_lines;
    size_t m_nextLine = 0;
};
