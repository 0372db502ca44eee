// Testing for files and copying them with their date and time: the safety copies.
#pragma once

#include <string>
#include <string_view>

#include "data/korva.h"

namespace korva {

// A name as the system is handed it: cut at its first zero character and after 79 characters.
std::string PrepareFileName(std::string_view name);

// True when the file can be opened for reading now; false for an empty name or a directory.
bool FileExists(Korva& k, std::string_view name);

// Copies source over destination with the source's date and time: 0 copied, -1 failed (the
// previous destination stays), a positive system code when the source cannot be opened.
// With kOwnNameOnly a source that is a symbolic link or has other names is not copied (5).
int CopyFileKeepStamp(Korva& k, std::string_view source, std::string_view destination,
                      CopySource from = CopySource::kAnyFile);

// Keeps source as destination before source is replaced by a new file: as a second name of the
// same file where it can (no byte copied), else as CopyFileKeepStamp with kOwnNameOnly.
int KeepPreviousFile(Korva& k, std::string_view source, std::string_view destination);

// CopyFileKeepStamp on a thread of its own; the copy's Wait gives the result. held: it takes
// destination's name only once kept (BackgroundCopy::Keep).
std::unique_ptr<BackgroundCopy> StartCopyFileKeepStamp(Korva& k, std::string_view source,
                                                       std::string_view destination,
                                                       bool held = false);

// Removes what copies to destination left behind when a run ended during the copy.
void RemoveLeftoverCopies(Korva& k, std::string_view destination);

// Creates the file, empty and readable by its owner only, unless it exists; false (the error
// reported) when it cannot be created.
bool CreatePrivateFile(Korva& k, std::string_view name);

}  // namespace korva
