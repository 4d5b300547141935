#include "Model/ProjectFile/ProjectFileStream.h"

#include <wx/strconv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <type_traits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int MaxIndentation = 255;

std::string Native(const wxString& path)
{
    return std::string(path.fn_str());
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Optional sign, then the longest prefix that is a number, as the C library's conversions read it,
// but never with the user's locale and never "nan" or "inf".
template <typename T> T ParsePrefix(const wxString& text)
{
    const std::string s = text.ToStdString(wxConvUTF8);
    const char* first = s.c_str();
    const char* last = first + s.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-'))
    {
        negative = *first == '-';
        ++first;
    }
    if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.'))
        return T{};
    T value{};
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc())
        return T{};
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value))
            return T{};
    return negative ? static_cast<T>(-value) : value;
}

wxString Strip(const wxString& text)
{
    wxString stripped = text;
    stripped.Trim(true).Trim(false);
    return stripped;
}
} // namespace

CProjectFileStream::CProjectFileStream(const wxString& path) : m_path(path)
{
}

CProjectFileStream::~CProjectFileStream()
{
    RemoveTemporary();
}

void CProjectFileStream::RemoveTemporary()
{
    if (m_output)
    {
        std::fclose(m_output);
        m_output = nullptr;
    }
    if (!m_temporaryPath.empty())
    {
        ::unlink(m_temporaryPath.c_str());
        m_temporaryPath.clear();
    }
    m_openForWrite = false;
}

int CProjectFileStream::OpenForWrite(bool overwrite)
{
    const std::string target = Native(m_path);
    if (!overwrite && FileExists(target))
        return ErrFileExists;
    RemoveTemporary();
    std::string pattern = target + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return ErrOpen;
    // mkstemp makes the file private; a project gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    m_output = ::fdopen(fd, "wb");
    if (!m_output)
    {
        ::close(fd);
        ::unlink(pattern.c_str());
        return ErrOpen;
    }
    m_temporaryPath = pattern;
    m_openForWrite = true;
    m_writeFailed = false;
    return ErrSuccess;
}

int CProjectFileStream::Close()
{
    if (!m_openForWrite)
        return ErrSuccess;
    bool ok = !m_writeFailed;
    ok = (std::fflush(m_output) == 0) && ok;
    ok = (::fsync(::fileno(m_output)) == 0) && ok;
    ok = (std::fclose(m_output) == 0) && ok;
    m_output = nullptr;
    if (ok)
        ok = ::rename(m_temporaryPath.c_str(), Native(m_path).c_str()) == 0;
    if (ok)
        m_temporaryPath.clear();
    RemoveTemporary();
    return ok ? ErrSuccess : ErrWrite;
}

int CProjectFileStream::OpenForRead()
{
    const std::string path = Native(m_path);
    if (!FileExists(path))
        return ErrFileMissing;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ErrOpen;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return ErrOpen;
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty())
        text = wxString(bytes.data(), wxCSConv("windows-1252"), bytes.size());
    m_lines.clear();
    size_t start = 0;
    const size_t length = text.length();
    for (size_t i = 0; i <= length; ++i)
        if (i == length || text[i] == '\n')
        {
            wxString line = text.Mid(start, i - start);
            if (!line.empty() && line.Last() == '\r')
                line.RemoveLast();
            if (i < length || !line.empty())
                m_lines.push_back(line);
            start = i + 1;
        }
    m_nextLine = 0;
    m_openForRead = true;
    return ErrSuccess;
}

void CProjectFileStream::Indent()
{
    m_level += 2;
    m_indentation.assign(static_cast<size_t>(std::clamp(m_level, 0, MaxIndentation)), ' ');
}

void CProjectFileStream::Unindent()
{
    m_level -= 2;
    m_indentation.assign(static_cast<size_t>(std::clamp(m_level, 0, MaxIndentation)), ' ');
}

int CProjectFileStream::WriteRaw(const wxString& line)
{
    if (!m_output)
        return ErrWrite;
    const wxScopedCharBuffer utf8 = line.utf8_str();
    std::string bytes = m_indentation;
    bytes.append(utf8.data(), utf8.length());
    bytes += '\n';
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_output) != bytes.size())
    {
        m_writeFailed = true;
        return ErrWrite;
    }
    return ErrSuccess;
}

int CProjectFileStream::WriteLine(const wxString& text)
{
    return WriteRaw(text);
}

int CProjectFileStream::WriteInt(const wxString& key, int value)
{
    return WriteRaw(key + " = " + wxString::Format("%d", value));
}

int CProjectFileStream::WriteBool(const wxString& key, bool value)
{
    return WriteRaw(key + " = " + (value ? "1" : "0"));
}

int CProjectFileStream::WriteDouble(const wxString& key, double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    const std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.000000");
    return WriteRaw(key + " = " + wxString::FromAscii(text.c_str()));
}

int CProjectFileStream::WriteFloat(const wxString& key, float value)
{
    return WriteDouble(key, static_cast<double>(value));
}

int CProjectFileStream::WriteDate(const wxString& key, int64_t value)
{
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu));
    return WriteRaw(key + " = " + wxString::Format("%d", low));
}

int CProjectFileStream::WriteString(const wxString& key, const wxString& value)
{
    wxString oneLine = value;
    oneLine.Replace("\r", " ");
    oneLine.Replace("\n", " ");
    return WriteRaw(key + " = " + oneLine);
}

wxString CProjectFileStream::NextLine()
{
    if (!m_openForRead || m_nextLine >= m_lines.size())
        return wxString();
    return m_lines[m_nextLine++];
}

int CProjectFileStream::ExpectLine(const wxString& text)
{
    return Strip(NextLine()) == text ? ErrSuccess : ErrParse;
}

int CProjectFileStream::ReadString(const wxString& key, wxString& value)
{
    const wxString line = NextLine();
    const int equals = line.Find('=');
    if (equals == wxNOT_FOUND)
        return ErrParse;
    // A line that ends right at its "=" has no value token at all.
    if (static_cast<size_t>(equals) + 1 == line.length())
        return ErrParse;
    if (Strip(line.Left(static_cast<size_t>(equals))) != key)
        return ErrParse;
    value = Strip(line.Mid(static_cast<size_t>(equals) + 1));
    return ErrSuccess;
}

int CProjectFileStream::ReadDouble(const wxString& key, double& value)
{
    wxString text;
    const int result = ReadString(key, text);
    if (result == ErrSuccess)
        value = ParsePrefix<double>(text);
    return result;
}

int CProjectFileStream::ReadFloat(const wxString& key, float& value)
{
    double wide = 0;
    const int result = ReadDouble(key, wide);
    if (result == ErrSuccess)
        value = static_cast<float>(wide);
    return result;
}

int CProjectFileStream::ReadLong(const wxString& key, long& value)
{
    wxString text;
    const int result = ReadString(key, text);
    if (result == ErrSuccess)
        value = ParsePrefix<long>(text);
    return result;
}

int CProjectFileStream::ReadInt(const wxString& key, int& value)
{
    long wide = 0;
    const int result = ReadLong(key, wide);
    if (result == ErrSuccess)
        value = static_cast<int>(wide);
    return result;
}

int CProjectFileStream::ReadShort(const wxString& key, short& value)
{
    long wide = 0;
    const int result = ReadLong(key, wide);
    if (result == ErrSuccess)
        value = static_cast<short>(wide);
    return result;
}

int CProjectFileStream::ReadDate(const wxString& key, int64_t& value)
{
    long wide = 0;
    const int result = ReadLong(key, wide);
    if (result == ErrSuccess)
        value = static_cast<int64_t>(static_cast<int32_t>(wide));
    return result;
}

int CProjectFileStream::ReadBool(const wxString& key, bool& value)
{
    long number = 0;
    const int result = ReadLong(key, number);
    if (result == ErrSuccess)
        value = number == 1;
    return result;
}

wxString CProjectFileStream::GetErrorText(int code)
{
    switch (code)
    {
    case ErrSuccess:
        return "Success";
    case ErrFileExists:
        return "File does exist";
    case ErrFileMissing:
        return "File does not exist";
    case ErrOpen:
        return "Unable to open file";
    case ErrParse:
        return "File parse error";
    case ErrWrite:
        return "File write error";
    case ErrFormat:
        return "Unsupported file format";
    case ErrVersion:
        return "Unsupported file version";
    default:
        return wxString::Format("Undefined error: %d", code);
    }
}

wxString CProjectFileStream::GetErrorAdvice(int code)
{
    switch (code)
    {
    case ErrSuccess:
        return "Be happy";
    case ErrFileExists:
        return "Please choose another file name or delete the old file, and try again";
    case ErrFileMissing:
        return "Please make sure that the file exists, and try again";
    case ErrOpen:
        return "Please make sure that you have permissions to access the file, and try again";
    case ErrParse:
        return "Please make sure that this is a valid project file, and try again";
    case ErrWrite:
        return "Please make sure that you have sufficient permissions and diskspace, and try again";
    case ErrFormat:
        return "Please make sure that you are opening the correct file, and try again";
    case ErrVersion:
        return "Please make sure that you are using the correct version, and try again";
    default:
        return wxString::Format("Undefined error: %d", code);
    }
}
