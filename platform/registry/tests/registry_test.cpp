/*
 * Exercises the registry through its public calls against real files in a temporary directory,
 * which the fixture selects through the two environment variables. The cases cover where the files
 * lie, nesting and listing of keys, round trips of values, removal, hand-edited entries and
 * writers in parallel. Since a key object keeps no copy of the data, the tests often write through
 * one object and read through another, or go on using one whose key has been removed.
 */
#include "plat/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "pwtest/support.h"

namespace {

using plat::RegKey;
using plat::RegRoot;
using plat::RegType;
using plat::RegValue;

// Gives each test its own pair of files. The user file lies in a subfolder that is not made here,
// so the first write to that root has to create the folder as well.
class Registry : public ::testing::Test {
 protected:
  pwtest::TempDir dir{"plat_registry"};
  void SetUp() override {
    ::setenv("PW_REGISTRY_USER", (dir / "user" / "reg.ini").c_str(), 1);
    ::setenv("PW_REGISTRY_MACHINE", (dir / "machine.ini").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("PW_REGISTRY_USER");
    ::unsetenv("PW_REGISTRY_MACHINE");
  }
};

TEST_F(Registry, RootsAreSeparateFilesNamedByTheEnvironment) {
  EXPECT_EQ(plat::registryFile(RegRoot::CurrentUser), dir / "user" / "reg.ini");
  EXPECT_EQ(plat::registryFile(RegRoot::LocalMachine), dir / "machine.ini");
  RegKey::create(RegRoot::CurrentUser, "Software\\Vantorine").setString("x", "user");
  // The key was written to the user file alone, so the machine root must not know it.
  EXPECT_FALSE(RegKey::open(RegRoot::LocalMachine, "Software\\Vantorine"));
  ASSERT_TRUE(RegKey::open(RegRoot::CurrentUser, "software\\VANTORINE"));
  EXPECT_EQ(RegKey::open(RegRoot::CurrentUser, "Software\\Vantorine")->stringValue("X"), "user");

  struct stat st {};
  ASSERT_EQ(::stat((dir / "user" / "reg.ini").c_str(), &st), 0);
  // The mask 077 picks the permission bits of group and others; with mode 0600 none of them is
  // set.
  EXPECT_EQ(st.st_mode & 077, 0u);  // a user's registry is the user's own
}

TEST_F(Registry, DefaultFilesFollowTheUsersConfigFolder) {
  ::unsetenv("PW_REGISTRY_USER");
  ::unsetenv("PW_REGISTRY_MACHINE");
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(plat::registryFile(RegRoot::CurrentUser), dir / "pelliwen" / "registry-user.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(plat::registryFile(RegRoot::LocalMachine), "/var/lib/pelliwen/registry-machine.ini");
}

TEST_F(Registry, KeysNestAndListTheirSubkeys) {
  const char* source = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\PelliwenEchoAgent";
  // The leading and trailing backslashes are there to be stripped, as the check of path() shows.
  RegKey key = RegKey::create(RegRoot::LocalMachine, std::string("\\") + source + "\\");
  EXPECT_EQ(key.path(), source);
  RegKey::create(RegRoot::LocalMachine,
                 "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\PelliwenComServer");
  // Names the first key again in other case. It must add nothing, and the lists below keep the
  // spelling used first.
  RegKey::create(RegRoot::LocalMachine,
                 "system\\currentcontrolset\\services\\eventlog\\application\\PELLIWENECHOAGENT");
  RegKey::create(RegRoot::LocalMachine, "Software");

  auto app = RegKey::open(RegRoot::LocalMachine, "System\\CurrentControlSet\\Services\\EventLog\\Application");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->subKeyNames(), (std::vector<std::string>{"PelliwenEchoAgent", "PelliwenComServer"}));
  auto root = RegKey::open(RegRoot::LocalMachine, "");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->subKeyNames(), (std::vector<std::string>{"SYSTEM", "Software"}));
  EXPECT_TRUE(root->valueNames().empty());
  // "Serv" is the beginning of an existing name but not a key, so a plain prefix match would fail
  // here.
  EXPECT_FALSE(RegKey::open(RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Serv"));
  // Key names with characters of the file's own syntax.
  RegKey::create(RegRoot::LocalMachine, "Software\\Odd]Name=1\\;[x] @%41 ").setDword("n", 1);
  // The section for this key reads "Software\Odd%5DName%3D1", and the list has to give the name
  // back unescaped.
  EXPECT_EQ(RegKey::open(RegRoot::LocalMachine, "Software")->subKeyNames(), std::vector<std::string>{"Odd]Name=1"});
  EXPECT_EQ(RegKey::open(RegRoot::LocalMachine, "software\\odd]name=1")->subKeyNames(),
            std::vector<std::string>{";[x] @%41 "});
  EXPECT_EQ(RegKey::open(RegRoot::LocalMachine, "Software\\Odd]Name=1\\;[x] @%41 ")->dwordValue("n"), 1u);
  EXPECT_THROW(RegKey::open(RegRoot::LocalMachine, "a\\\\b"), plat::RegistryError);
}

TEST_F(Registry, ValuesOfEveryTypeRoundTrip) {
  std::string allBytes;
  for (int c = 0; c < 256; ++c) allBytes += static_cast<char>(c);
  struct Case {
    std::string name;
    RegValue value;
  };
  // The names include the default value next to one really called "@", and one with blanks at both
  // ends. The text with a zero byte is built with its length, 3 + 1 + 4 + 2 = 10, because a plain
  // literal would end at that byte. The binary value runs through all 256 bytes.
  const Case cases[] = {
      {"EventMessageFile", {RegType::ExpandString, "/opt/pw/bin/PwEcho", 0}},
      {"TypesSupported", {RegType::Dword, "", 7}},
      {"Zero", {RegType::Dword, "", 0}},
      {"Max", {RegType::Dword, "", 0xFFFFFFFFu}},
      {"", {RegType::String, "the default value", 0}},
      {"@", {RegType::String, "a value named @", 0}},
      {"File1", {RegType::String, "", 0}},
      {"Odd=name[x];%41", {RegType::String, " =[x];%41 line\r\nbreak\t", 0}},
      {" padded ", {RegType::String, std::string("nul\0and \x80\xFF", 10), 0}},
      {"Bar State", {RegType::Binary, allBytes, 0}},
      {"Empty Binary", {RegType::Binary, "", 0}},
  };
  RegKey key = RegKey::create(RegRoot::CurrentUser, "Software\\Vantorine\\ZW for CE\\Control Bars");
  for (const Case& c : cases) key.setValue(c.name, c.value);
  std::vector<std::string> names;
  for (const Case& c : cases) {
    // Compares whole RegValues, so the field a type does not use must come back at its default:
    // empty data for a Dword, 0 in dword for the others.
    EXPECT_EQ(key.value(c.name), c.value) << c.name;
    names.push_back(c.name);
  }
  // Values are listed in the order they were first set, the default value with its empty name
  // among them.
  EXPECT_EQ(key.valueNames(), names);
  EXPECT_EQ(key.dwordValue("typessupported"), 7u);
  EXPECT_EQ(key.stringValue("EVENTMESSAGEFILE"), "/opt/pw/bin/PwEcho");
  // The typed readers do not convert: a Dword asked for as a string, or a string asked for as a
  // number, gives nullopt.
  EXPECT_EQ(key.stringValue("TypesSupported"), std::nullopt);
  EXPECT_EQ(key.dwordValue("File1"), std::nullopt);
  EXPECT_EQ(key.value("nosuch"), std::nullopt);

  key.setDword("TYPESSUPPORTED", 3);  // replaces, keeps the first spelling's place
  EXPECT_EQ(key.dwordValue("TypesSupported"), 3u);
  EXPECT_EQ(key.valueNames(), names);
}

TEST_F(Registry, RemovingKeysAndValues) {
  RegKey::create(RegRoot::CurrentUser, "Software\\A\\B\\C");
  RegKey b = *RegKey::open(RegRoot::CurrentUser, "Software\\A\\B");
  b.setString("v", "1");
  EXPECT_TRUE(b.removeValue("V"));
  EXPECT_FALSE(b.removeValue("V"));

  // B still has the subkey C, so the plain remove refuses; once C is gone, a second removal of it
  // returns false instead of throwing.
  EXPECT_THROW(RegKey::remove(RegRoot::CurrentUser, "Software\\A\\B"), plat::RegistryError);
  EXPECT_TRUE(RegKey::remove(RegRoot::CurrentUser, "software\\a\\b\\c"));
  EXPECT_FALSE(RegKey::remove(RegRoot::CurrentUser, "Software\\A\\B\\C"));
  // C was removed above and comes back here as a missing parent of D, which gives removeTree()
  // several levels to clear.
  RegKey::create(RegRoot::CurrentUser, "Software\\A\\B\\C\\D");
  RegKey::create(RegRoot::CurrentUser, "Software\\AB");  // a sibling with the same beginning survives
  EXPECT_TRUE(RegKey::removeTree(RegRoot::CurrentUser, "Software\\A"));
  EXPECT_FALSE(RegKey::open(RegRoot::CurrentUser, "Software\\A\\B\\C\\D"));
  // b was opened before the tree was removed. It stays usable as an object, but reports the key as
  // gone, and writing through it throws instead of creating the key anew.
  EXPECT_FALSE(b.exists());
  EXPECT_THROW(b.setString("v", "1"), plat::RegistryError);
  EXPECT_TRUE(RegKey::open(RegRoot::CurrentUser, "Software\\AB"));
  EXPECT_EQ(RegKey::open(RegRoot::CurrentUser, "Software")->subKeyNames(), std::vector<std::string>{"AB"});
  EXPECT_THROW(RegKey::removeTree(RegRoot::CurrentUser, ""), plat::RegistryError);
}

// Each bad entry fails at a different step of decode(): a number with a trailing letter, a digit
// outside hex, an odd count of digits, no colon, and an escape cut short. The good entry beside
// them must still be read.
TEST_F(Registry, ValuesEditedIntoNonsenseReadAsAbsent) {
  pwtest::writeFile(
      dir / "machine.ini",
      "[K]\ngood=dword:5\nbadnumber=dword:5x\nbadhex=hex:0G\nodd=hex:123\nnokind=text\nbadescape=sz:%4\n");
  auto key = RegKey::open(RegRoot::LocalMachine, "K");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->valueNames(), std::vector<std::string>{"good"});
  for (const char* name : {"badnumber", "badhex", "odd", "nokind", "badescape"})
    EXPECT_EQ(key->value(name), std::nullopt) << name;
}

// The threads share the parent key "Sources" and one file, and each step is an update of its own:
// 4 threads times 15 keys, with a create and a setDword for each, make 120 updates. If one update
// overwrote another, a key or its value would be missing.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 15; ++i) {
        RegKey::create(RegRoot::LocalMachine, "Sources\\S" + std::to_string(t) + "_" + std::to_string(i))
            .setDword("n", static_cast<uint32_t>(i));
      }
    });
  }
  for (auto& t : threads) t.join();
  // 4 times 15 keys; the last one of the last thread, S3_14, must hold its own index.
  EXPECT_EQ(RegKey::open(RegRoot::LocalMachine, "Sources")->subKeyNames().size(), 60u);
  EXPECT_EQ(RegKey::open(RegRoot::LocalMachine, "Sources\\S3_14")->dwordValue("n"), 14u);
}

}  // namespace
