// Symbolic links at the names KORVA writes, followed only when nobody but the sysop could have
// put them there.
#pragma once

#include <string>

namespace korva {

/// The host path where a write to path lands: path itself, or, when path is a symbolic link to
/// an existing file that the running user or root made, or that lies in a directory only its
/// owner (the running user or root) can write, the file the link leads to (each link on the way
/// judged alike). A link to nothing, and one that someone else could have planted, lead nowhere
/// but to themselves: path is given back, and whatever opens it refuses the link as before.
std::string FollowTrustedLink(const std::string& path);

}  // namespace korva
