// A small CE build tree on disk for the queries and the pages that ask them: drive C: stands for
// a temporary folder and _WINCEROOT names C:\WINCE, both put back when the tree goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

#include "plat/fs/drives.h"
#include "pwtest/support.h"

// The constructor saves _WINCEROOT, builds the folders and then redirects drive C: and the
// variable to them; the destructor undoes both. Drives and environment belong to the whole
// process, so trees must not overlap: the first one to go would reset the drives under the other.
class FixtureTree {
 public:
  // Folders below the root, in the case they have on disk (which differs from the queries').
  static constexpr std::initializer_list<const char*> kFolders = {"Public/Common/oak/Target/X86",
                                                                  "Public/Common/oak/Target/ARM",
                                                                  "Public/Common/oak/Target/mips",
                                                                  "Public/Common/sdk/lib/x86/Pentium",
                                                                  "Public/Common/sdk/lib/x86/i486",
                                                                  "Public/Common/sdk/lib/ARM",
                                                                  "Public/Common/sdk/lib/mips/R4100",
                                                                  "Public/BLDDTK",
                                                                  "Public/ceapps",
                                                                  "Public/CeShell",
                                                                  "Public/CECONN",
                                                                  "Public/commonx",
                                                                  "Public/MyProject",
                                                                  "Public/alpha",
                                                                  "Public/Zeta",
                                                                  "PLATFORM/CEPC",
                                                                  "PLATFORM/Odo",
                                                                  "platform/OnlyInTheOtherCase"};

  explicit FixtureTree(std::initializer_list<const char*> folders = kFolders) {
    // The value is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    if (const char* old = std::getenv("_WINCEROOT")) m_saved = old;
    // Lower case on disk against C:\WINCE in the variable, so a query reaches the tree only if its
    // path is resolved without regard to case.
    const std::filesystem::path root = m_dir / "wince";
    // Missing parents are created too. On a case-sensitive disk PLATFORM and platform become two
    // separate folders, which the last default entry relies on.
    for (const char* folder : folders) std::filesystem::create_directories(root / folder);
    // These two exist even when the caller passes an empty list, and the files below need them;
    // creating a folder that is already there does nothing.
    std::filesystem::create_directories(root / "Public");
    std::filesystem::create_directories(root / "PLATFORM");
    // Plain files beside the folders, so that a query listing folders has something to leave out.
    pwtest::writeFile(root / "Public/readme.txt", "not a project\n");
    pwtest::writeFile(root / "PLATFORM/platform.bat", "@echo off\n");
    // An expectation and not an assertion, because a fatal assertion returns from the function and
    // cannot be used in a constructor.
    EXPECT_TRUE(plat::fs::setDrive('C', m_dir.path().string()));
    SetRoot("C:\\WINCE");
  }
  ~FixtureTree() {
    // Runs before the members are destroyed, so drive C: no longer points at the temporary folder
    // when its owner goes.
    plat::fs::resetDrives();
    SetRoot(m_saved ? m_saved->c_str() : nullptr);
  }
  FixtureTree(const FixtureTree&) = delete;
  FixtureTree& operator=(const FixtureTree&) = delete;

  // Null: not defined.
  static void SetRoot(const char* root) {
    // The 1 lets setenv overwrite an existing value; without it neither the new root nor the
    // restored one would take effect.
    if (root)
      ::setenv("_WINCEROOT", root, 1);
    else
      ::unsetenv("_WINCEROOT");
  }

 private:
  pwtest::TempDir m_dir{"zarvtree"};
  // Empty when the variable was not defined, which is different from defined but empty: the first
  // is unset again, the second set back to "".
  std::optional<std::string> m_saved;
};
