// New files written whole under a temporary name beside their destination, which they take only
// when complete.
#pragma once

#include <string>

namespace korva {

// A file for a copy or a listing in the destination's directory, readable by its owner only and
// locked so that no other run takes it for a leftover. Where the system allows it the file has
// no name until it is complete (name empty), so a run that is killed meanwhile leaves nothing
// behind.
struct Temporary {
  int fd = -1;
  std::string name;
  int error = 0;
};

// A temporary for the host path to; fd -1 and error set when none can be made.
Temporary MakeTemporary(const std::string& to);

// Gives the complete temporary the name to, replacing what is there (a symbolic link itself,
// never the file it points to). False, with errno set, when it cannot.
bool Publish(Temporary& t, const std::string& to);

}  // namespace korva
