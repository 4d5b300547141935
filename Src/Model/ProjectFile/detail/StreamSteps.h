#pragma once

#include "Model/ProjectFile/ProjectFileStream.h"

// Each step of a project file reader or writer returns the stream's code; the first non-zero
// code ends the whole operation and is its result.
#define VP_TRY(expr)                                                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const int result_ = (expr))                                                                                \
            return result_;                                                                                            \
    } while (0)

namespace ProjectFile::detail
{
// A count of child blocks; a negative count is a damaged file.
[[nodiscard]] inline int ReadCount(CProjectFileStream& s, std::string_view key, int& count)
{
    VP_TRY(s.ReadInt(key, count));
    return count < 0 ? CProjectFileStream::ErrParse : 0;
}
} // namespace ProjectFile::detail
