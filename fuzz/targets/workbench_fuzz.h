// What the workbench's fuzz targets share: a listener that only checks the percentages it hears,
// and a fresh CE object database for every input, so that what an input made goes with it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "plat/fs/drives.h"
#include "plat/program.h"
#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectDatabase.h"
#include "quvstore/QuvTool.h"
#include "zarvobjects/ZarvObjectDatabase.h"

namespace fuzz {

class QuietListener : public CQuvToolListener {
 public:
  void OnToolMessage(CQuvTool*, const CString&) override {}
  void OnToolPercentComplete(CQuvTool*, unsigned percent) override { FUZZ_CHECK(percent <= 100); }
  void OnToolPercentComplete(CQuvTool*, const CString&, unsigned percent) override { FUZZ_CHECK(percent <= 100); }
  void OnInlineToolStart(CQuvTool*) override {}
  void OnInlineToolCompletion(CQuvTool*) override {}
  void OnToolCompletion(CQuvTool*) override {}
};

inline CQuvProperty List(std::initializer_list<CQuvProperty> children, const CString& name = "") {
  CQuvProperty list(name);
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const CQuvProperty& child : children) list.AddProperty(child);
  return list;
}

// The database the workbench opens, as it opens it, kept for the process as the pattern of every
// input's database. It is the process database only while it opens: each input's database, made
// after it, takes that place, so no input reaches it.
inline CZarvObjectDatabase& PatternCeDatabase() {
  static CZarvObjectDatabase* const pattern = [] {
    const CQuvProperty parameters = List(
        {List({CQuvProperty(g_cTableSize, 40u)}, g_cClassTable), List({CQuvProperty(g_cTableSize, 20u)}, g_cThreadTable),
         CQuvProperty(g_cThreadPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")),
         CQuvProperty(g_cThreadPropertySheetClassName, CString("CZarvThreadPropertySheet")),
         CQuvProperty(g_cRelationshipPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")),
         CQuvProperty(g_cRelationshipPropertySheetClassName, CString("CZarvRelationshipPropertySheet"))});
    auto* database = new CZarvObjectDatabase;  // never destroyed: the inputs' databases copy it
    FUZZ_CHECK(!database->Create(parameters, nullptr).IsError());
    return database;
  }();
  return *pattern;
}

// The process's database for one input, until the result goes: a copy of the pattern, which is
// the database as opened with nothing of an earlier input in it. Copying leaves out registering
// the schema and inserting the first objects anew, which took most of a short input's time.
inline std::unique_ptr<CZarvObjectDatabase> NewCeDatabase() {
  CZarvObjectDatabase& pattern = PatternCeDatabase();
  auto database = std::make_unique<CZarvObjectDatabase>();
  FUZZ_CHECK(!database->CreateCopyOf(pattern, nullptr).IsError());
  return database;
}

// A private folder made for the process and seen as drive W:, with the folder "program" that
// holds the program file (what the tools look for beside the program is looked for there). The
// folder goes with the process; a finding, which ends it at once, leaves it behind. It lies in
// memory (/dev/shm) where the system has that: the targets write their input as a file for
// every run, and on a disk's file system truncating and rewriting a file costs as much as the
// rest of a short input's run.
inline std::filesystem::path PrivateDriveW(const char* prefix) {
  const char* parent = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(parent) + "/" + prefix + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) std::abort();
  static std::filesystem::path folder;
  folder = pattern;
  std::filesystem::create_directories(folder / "program");
  plat::fs::setDrive('W', folder.string());
  plat::setProgramFile((folder / "program" / "Zarv10").string());
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return folder;
}

// Replaces the file's contents with text, making its folder first where it is missing (an input
// may have removed it).
inline void WriteFile(const std::filesystem::path& file, std::string_view text) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ENOENT) {
    std::filesystem::create_directories(file.parent_path());
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}
inline void WriteFile(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
  WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace fuzz
