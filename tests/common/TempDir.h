/*
 * Ties a uniquely named folder to the lifetime of an object.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A private temporary folder for one test, removed (without following links) when the test ends.
class CTempDir
{
  public:
    CTempDir()
    {
        // mkdtemp writes the chosen name over the X's, so the path is taken from the string only
        // afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "velloria-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~CTempDir()
    {
        // With an error code a failed removal is ignored instead of throwing from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

  private:
    std::filesystem::path m_path;
};
