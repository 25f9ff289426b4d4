// What the workbench's fuzz targets share: a listener that only checks the percentages it hears,
// and a fresh CE object database for every input, so that what an input made goes with it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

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

// The process's database, as the workbench creates it, until the result goes.
inline std::unique_ptr<CZarvObjectDatabase> NewCeDatabase() {
  const CQuvProperty parameters =
      List({List({CQuvProperty(g_cTableSize, 40u)}, g_cClassTable), List({CQuvProperty(g_cTableSize, 20u)}, g_cThreadTable),
            CQuvProperty(g_cThreadPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")),
            CQuvProperty(g_cThreadPropertySheetClassName, CString("CZarvThreadPropertySheet")),
            CQuvProperty(g_cRelationshipPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")),
            CQuvProperty(g_cRelationshipPropertySheetClassName, CString("CZarvRelationshipPropertySheet"))});
  auto database = std::make_unique<CZarvObjectDatabase>();
  FUZZ_CHECK(!database->Create(parameters, nullptr).IsError());
  return database;
}

// A private folder made for the process and seen as drive W:, with the folder "program" that
// holds the program file (what the tools look for beside the program is looked for there). The
// folder goes with the process; a finding, which ends it at once, leaves it behind.
inline std::filesystem::path PrivateDriveW(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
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

}  // namespace fuzz
