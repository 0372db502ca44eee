// libcups, loaded when a print queue is first used: a run that prints to no queue maps none of
// it (the library and the thirty it needs would double the memory of every run).
#pragma once

#include <cups/cups.h>

#include <string>

namespace korva {

// The library's calls that KORVA makes.
struct CupsCalls {
  decltype(&::cupsCancelJob2) cupsCancelJob2;
  decltype(&::cupsCreateJob) cupsCreateJob;
  decltype(&::cupsDoRequest) cupsDoRequest;
  decltype(&::cupsEncryption) cupsEncryption;
  decltype(&::cupsFinishDocument) cupsFinishDocument;
  decltype(&::cupsFreeDests) cupsFreeDests;
  decltype(&::cupsGetNamedDest) cupsGetNamedDest;
  decltype(&::cupsGetOption) cupsGetOption;
  decltype(&::cupsLastError) cupsLastError;
  decltype(&::cupsLastErrorString) cupsLastErrorString;
  decltype(&::cupsServer) cupsServer;
  decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2;
  decltype(&::cupsStartDocument) cupsStartDocument;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData;
  decltype(&::httpAssembleURIf) httpAssembleURIf;
  decltype(&::httpClose) httpClose;
  decltype(&::httpConnect2) httpConnect2;
  decltype(&::httpFlushWrite) httpFlushWrite;
  decltype(&::httpSetTimeout) httpSetTimeout;
  decltype(&::ippAddString) ippAddString;
  decltype(&::ippAddStrings) ippAddStrings;
  decltype(&::ippDelete) ippDelete;
  decltype(&::ippErrorString) ippErrorString;
  decltype(&::ippFindAttribute) ippFindAttribute;
  decltype(&::ippGetBoolean) ippGetBoolean;
  decltype(&::ippGetCount) ippGetCount;
  decltype(&::ippGetString) ippGetString;
  decltype(&::ippNewRequest) ippNewRequest;
  decltype(&::ippPort) ippPort;
};

/// Loads libcups the first time; false when it cannot be loaded (CupsLoadProblem says why).
bool LoadCups();
/// Why libcups could not be loaded.
std::string CupsLoadProblem();
/// The calls of the loaded library: only after LoadCups returned true.
const CupsCalls& Cups();

}  // namespace korva
