// Writes and reads a property tree of a million leaves as property text, and sets both speeds
// beside a plain memory copy of the same text in the same run.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pwbench/timing.h"
#include "quvstore/QuvProperty.h"

namespace {

constexpr int kObjects = 100000;  // ten leaves each
constexpr int kRounds = 5;        // the best round counts

// A tree shaped like a database dump: one list per object, each with ten values of every type.
CQuvProperty MakeTree() {
  CQuvProperty root;
  root.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  char name[32];
  const CTime base(2001, 3, 14, 14, 5, 9);
  for (int i = 0; i < kObjects; ++i) {
    CQuvProperty object;
    std::snprintf(name, sizeof name, "Object %06d", i);
    object.SetName(name);
    object.AddProperty(CQuvProperty("Class", CString("CZarvBibFileEntry")));
    std::snprintf(name, sizeof name, "Module%d.dll", i);
    object.AddProperty(CQuvProperty("Name", CString(name)));
    object.AddProperty(CQuvProperty("Path", CString("$(_FLATRELEASEDIR)\\") + name + "  NK  SH & \"x\""));
    object.AddProperty(CQuvProperty("Size", static_cast<unsigned>(i * 4096u)));
    object.AddProperty(CQuvProperty("Offset", -i));
    object.AddProperty(CQuvProperty("Ratio", i / 7.0));
    object.AddProperty(CQuvProperty("Modified", CTime(base.GetTime() + i * 37)));
    object.AddProperty(CQuvProperty("Represents File", 1));
    object.AddProperty(CQuvProperty("Id", static_cast<unsigned>(i)));
    object.AddProperty(CQuvProperty("Marker"));
    root.AddProperty(object);
  }
  return root;
}

}  // namespace

int main() {
  // Freed memory stays with the process, so that each round works on memory the process already
  // holds, as the memory copy does: in a virtual machine the first touch of a fresh page costs
  // more than writing it, and that would be measured instead of the code.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  CQuvProperty tree = MakeTree();
  CString text = tree.ToXml(0);
  const double megabytes = static_cast<double>(text.size()) / 1e6;

  std::vector<char> copy(text.size());
  std::memset(copy.data(), 0, copy.size());
  double copySeconds = pwbench::bestSeconds(kRounds, [&] { std::memcpy(copy.data(), text.data(), text.size()); });

  CString written;
  double writeSeconds = pwbench::bestSeconds(kRounds, [&] { written = tree.ToXml(0); });

  CQuvProperty read;
  CQuvError error;
  double readSeconds = pwbench::bestSeconds(kRounds, [&] { error = read.FromXml(text.data(), text.size(), 1); });

  // Doubles keep 15 digits in the text, so the tree read back is checked through its text.
  if (written != text || error.IsError() || read.ToXml(0) != text) {
    std::fprintf(stderr, "property text did not survive the round trip: %s\n", static_cast<const char*>(error));
    return 1;
  }
  const double copyRate = megabytes / copySeconds;
  const double writeRate = megabytes / writeSeconds;
  const double readRate = megabytes / readSeconds;
  std::printf("property text: %d leaves, %.1f MB\n", kObjects * 10, megabytes);
  std::printf("  memory copy  %9.1f MB/s\n", copyRate);
  std::printf("  write ToXml  %9.1f MB/s  (%.4f of memory copy)\n", writeRate, writeRate / copyRate);
  std::printf("  read FromXml %9.1f MB/s  (%.4f of memory copy)\n", readRate, readRate / copyRate);
  return 0;
}
