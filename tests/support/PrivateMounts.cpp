/*
 * Runs a test body in a forked child that takes its own mount namespace, makes every mount private
 * so nothing propagates out, and mounts a tmpfs of the given size on the folder; the parent waits
 * and returns the child's exit code.
 */
#include "PrivateMounts.h"

#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testenv {

int InPrivateTmpfs(const std::filesystem::path& folder, int megabytes, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const std::string options = "size=" + std::to_string(megabytes) + "m";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            _exit(kCannotMount);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testenv
