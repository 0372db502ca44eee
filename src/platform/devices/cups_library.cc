/*
 * Opens the CUPS client library at run time and fills a table of function pointers from it. The
 * first call to a function of the public interface runs the load; its outcome, good or bad, sits
 * in one static object that all three read, so a failed load is not tried again. A caller asks
 * LoadCups first, shows CupsLoadProblem if that is false, and otherwise makes its CUPS calls
 * through Cups.
 */
#include "platform/devices/cups_library.h"

#include <dlfcn.h>

namespace korva {
namespace {

constexpr char kLibrary[] = "libcups.so.2";

struct Loaded {
  CupsCalls calls{};
  // Empty means success. It is the one sign of failure to go by, as calls can be partly filled
  // when a later name is missing.
  std::string problem;
};

Loaded Load() {
  Loaded loaded;
  // RTLD_NOW resolves the functions the library itself needs here, so a broken installation fails
  // at load and not in the middle of a job. The handle is never closed, because the pointers stay
  // in use for the run.
  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    loaded.problem = std::string("libcups cannot be loaded: ") + (why ? why : kLibrary);
    return loaded;
  }
  // Each call by its name; one that is missing leaves the library unusable.
  auto find = [&](auto& call, const char* name) {
    // The first missing name is the one reported; after it the remaining lookups are skipped and
    // their pointers stay null.
    if (!loaded.problem.empty()) return;
    call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(handle, name));
    if (!call) loaded.problem = std::string(kLibrary) + " has no " + name;
  };
  find(loaded.calls.cupsCancelJob2, "cupsCancelJob2");
  find(loaded.calls.cupsCreateJob, "cupsCreateJob");
  find(loaded.calls.cupsDoRequest, "cupsDoRequest");
  find(loaded.calls.cupsEncryption, "cupsEncryption");
  find(loaded.calls.cupsFinishDocument, "cupsFinishDocument");
  find(loaded.calls.cupsFreeDests, "cupsFreeDests");
  find(loaded.calls.cupsGetNamedDest, "cupsGetNamedDest");
  find(loaded.calls.cupsGetOption, "cupsGetOption");
  find(loaded.calls.cupsLastError, "cupsLastError");
  find(loaded.calls.cupsLastErrorString, "cupsLastErrorString");
  find(loaded.calls.cupsServer, "cupsServer");
  find(loaded.calls.cupsSetPasswordCB2, "cupsSetPasswordCB2");
  find(loaded.calls.cupsStartDocument, "cupsStartDocument");
  find(loaded.calls.cupsWriteRequestData, "cupsWriteRequestData");
  find(loaded.calls.httpAssembleURIf, "httpAssembleURIf");
  find(loaded.calls.httpClose, "httpClose");
  find(loaded.calls.httpConnect2, "httpConnect2");
  find(loaded.calls.httpFlushWrite, "httpFlushWrite");
  find(loaded.calls.httpSetTimeout, "httpSetTimeout");
  find(loaded.calls.ippAddString, "ippAddString");
  find(loaded.calls.ippAddStrings, "ippAddStrings");
  find(loaded.calls.ippDelete, "ippDelete");
  find(loaded.calls.ippErrorString, "ippErrorString");
  find(loaded.calls.ippFindAttribute, "ippFindAttribute");
  find(loaded.calls.ippGetBoolean, "ippGetBoolean");
  find(loaded.calls.ippGetCount, "ippGetCount");
  find(loaded.calls.ippGetString, "ippGetString");
  find(loaded.calls.ippNewRequest, "ippNewRequest");
  find(loaded.calls.ippPort, "ippPort");
  return loaded;
}

const Loaded& Library() {
  static const Loaded loaded = Load();  // loaded once, kept for the run
  return loaded;
}

}  // namespace

bool LoadCups() {
  return Library().problem.empty();
}

std::string CupsLoadProblem() {
  return Library().problem;
}

const CupsCalls& Cups() {
  return Library().calls;
}

}  // namespace korva
