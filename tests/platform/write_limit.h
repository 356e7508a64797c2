#pragma once
// A stand-in for a full disk on Linux: code run in a child process whose files
// cannot grow past a limit, so that writes beyond it fail with EFBIG (SIGXFSZ is
// ignored, as a full disk sends no signal either).

#ifndef _WIN32

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace write_limit {

// Runs `body` in a forked child with files limited to `bytes`; returns the value
// `body` returned (0 to 255), or -1 when the child did not end normally.
inline int RunLimited(rlim_t bytes, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(254);
    const int result = body();
    std::fflush(nullptr);
    ::_exit(result);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace write_limit

#endif
