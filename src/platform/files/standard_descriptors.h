// Descriptors 0, 1 and 2 held open before anything else is opened.
#pragma once

namespace korva {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file the program
// opens later takes one of them and receives what is printed to standard output or error.
// False when one could not be opened (the program must not go on).
bool OpenClosedStandardDescriptors();

}  // namespace korva
