#pragma once

#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// File permissions do not bind the superuser, and CI runs the tests as root. A step whose outcome
// depends on them runs here as an unprivileged user: as root in a child process that has given up
// root for the user "nobody" (the paths it works on are handed to that user first), otherwise in
// this process. True when the step returned true.
namespace UnprivilegedDetail
{
inline void GiveTo(const std::filesystem::path& path, uid_t uid, gid_t gid)
{
    if (::lchown(path.c_str(), uid, gid) != 0)
        throw std::runtime_error("lchown failed: " + path.string());
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path)))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            if (::lchown(entry.path().c_str(), uid, gid) != 0)
                throw std::runtime_error("lchown failed: " + entry.path().string());
}
} // namespace UnprivilegedDetail

inline bool RunUnprivileged(const std::vector<std::filesystem::path>& paths, const std::function<bool()>& step)
{
    if (::geteuid() != 0)
        return step();
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    for (const auto& path : paths)
        UnprivilegedDetail::GiveTo(path, uid, gid);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0)
    {
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
        ::_exit(dropped && ::geteuid() == uid && step() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const auto& path : paths)
        UnprivilegedDetail::GiveTo(path, ::geteuid(), ::getegid());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
