// Tests that need real mounts (a small file system to fill, a folder that stands for a memory stick)
// make them in a child process with a mount namespace of its own, so nothing outside the test changes.
#pragma once

#include <filesystem>
#include <functional>

namespace testenv {

// The child's exit code when the namespace or a mount it needs cannot be made here (no root, no
// namespaces): the test skips itself on it.
constexpr int kCannotMount = 77;

// Runs `body` in a forked child whose mounts are private to it, with a tmpfs of `megabytes` MiB at
// `folder`, and returns the child's exit code: what `body` returns, kCannotMount when the namespace or
// the tmpfs cannot be made, -1 when the child could not be started or did not exit.
int InPrivateTmpfs(const std::filesystem::path& folder, int megabytes, const std::function<int()>& body);

} // namespace testenv
