#include "platform/files/trusted_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace korva {
namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool Ours(uid_t uid) {
  return uid == ::geteuid() || uid == 0;
}

// True when nobody but the running user or root could have made the link link_st in dir.
bool Trusted(const struct stat& link_st, const std::string& dir) {
  if (Ours(link_st.st_uid)) return true;
  struct stat dir_st;
  return ::stat(dir.c_str(), &dir_st) == 0 && Ours(dir_st.st_uid) &&
         (dir_st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string FollowTrustedLink(const std::string& path) {
  constexpr int kMostLinks = 8;
  std::string at = path;
  for (int i = 0; i < kMostLinks; ++i) {
    // The link is judged and read through one descriptor: no other link can be put in between.
    const int fd = ::open(at.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return i == 0 ? path : at;
    struct stat st;
    const bool link = ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode);
    if (!link) {
      ::close(fd);
      return at;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n =
        Trusted(st, DirectoryOf(at)) ? ::readlinkat(fd, "", target.data(), target.size()) : -1;
    ::close(fd);
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(n));
    const std::string next = target[0] == '/' ? target : DirectoryOf(at) + "/" + target;
    // A link to nothing is not followed: nothing is ever created through a link.
    struct stat next_st;
    if (::stat(next.c_str(), &next_st) != 0) return path;
    at = next;
  }
  return path;
}

}  // namespace korva
