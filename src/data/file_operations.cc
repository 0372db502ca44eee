/*
 * Passes file requests on to the platform's file layer, with each name first cut by
 * PrepareFileName. The two calls that copy or keep a file at once refuse an empty name with -1
 * before the platform is asked.
 */
#include "data/file_operations.h"

namespace korva {

std::string PrepareFileName(std::string_view name) {
  // Without a zero character find gives npos and the whole name stays. The cut to 79 comes second,
  // so longer names alike in their first 79 characters end up as the same file.
  name = name.substr(0, name.find('\0'));
  return std::string(name.substr(0, 79));
}

bool FileExists(Korva& k, std::string_view name) {
  return k.platform.Files().CanRead(PrepareFileName(name));
}

int CopyFileKeepStamp(Korva& k, std::string_view source, std::string_view destination,
                      CopySource from) {
  if (source.empty() || destination.empty()) return -1;
  return k.platform.Files().CopyKeepStamp(PrepareFileName(source), PrepareFileName(destination),
                                          from);
}

int KeepPreviousFile(Korva& k, std::string_view source, std::string_view destination) {
  if (source.empty() || destination.empty()) return -1;
  return k.platform.Files().KeepPrevious(PrepareFileName(source), PrepareFileName(destination));
}

// The caller owns the copy returned.
std::unique_ptr<BackgroundCopy> StartCopyFileKeepStamp(Korva& k, std::string_view source,
                                                       std::string_view destination, bool held) {
  return k.platform.Files().StartCopyKeepStamp(PrepareFileName(source),
                                               PrepareFileName(destination), held);
}

void RemoveLeftoverCopies(Korva& k, std::string_view destination) {
  k.platform.Files().RemoveLeftoverCopies(PrepareFileName(destination));
}

bool CreatePrivateFile(Korva& k, std::string_view name) {
  return k.platform.Files().CreatePrivate(PrepareFileName(name));
}

}  // namespace korva
