// The property text as a workbench user may receive it: what the reader accepts, the writer
// writes back, and the reader reads that text to an equal tree.
#include <cstdlib>
#include <ctime>

#include "fuzz_support.h"
#include "quvstore/QuvProperty.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Times are read and written in local time; one zone keeps a finding repeatable.
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CQuvProperty read;
  if (read.FromXml(reinterpret_cast<const char*>(data), static_cast<unsigned long>(size), 1).IsError()) return 0;
  const CString written = read.ToXml(0);
  CQuvProperty again;
  const CQuvError e = again.FromXml(written.data(), static_cast<unsigned long>(written.size()), 1);
  if (e.IsError()) {
    std::fprintf(stderr, "the written text does not read: %s\n%s\n", e.GetErrorMsg(), written.c_str());
    std::abort();
  }
  const CString rewritten = again.ToXml(0);
  FUZZ_CHECK(rewritten == written);
  // Doubles are written with fifteen significant digits, so a double read from more digits comes
  // back rounded; every other tree comes back equal.
  if (written.find("<Double") == CString::npos) FUZZ_CHECK(again == read);
  CQuvProperty third;
  FUZZ_CHECK(!third.FromXml(rewritten.data(), static_cast<unsigned long>(rewritten.size()), 1).IsError());
  FUZZ_CHECK(third == again && third.Hash() == again.Hash());
  return 0;
}
