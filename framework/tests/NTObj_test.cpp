/*
 * Tests writing events and registering an event source, with the event log and the machine
 * registry redirected into a temporary folder. Events are read back through the platform's log
 * reader and registrations through the registry, so the stored form is checked and not just the
 * return values. Writing and registering are independent: neither needs the other.
 */
#include "pw/NTObj.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "plat/eventlog.h"
#include "plat/registry.h"
#include "pwtest/support.h"

namespace {

using namespace pw;
using plat::eventlog::EventType;

class EventLogWriter : public ::testing::Test {
 protected:
  // Both variables must be set before the first write or registration, or these would go to the
  // usual places.
  void SetUp() override {
    ::setenv("PW_SCM_DIR", dir_.path().c_str(), 1);
    ::setenv("PW_REGISTRY_MACHINE", (dir_.path() / "machine.ini").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("PW_SCM_DIR");
    ::unsetenv("PW_REGISTRY_MACHINE");
  }
  pwtest::TempDir dir_{"ntobj"};
};

TEST_F(EventLogWriter, EachKindHasItsTypeAndId) {
  struct Case {
    std::uint8_t kind;
    EventType type;
    std::uint32_t id;
  };
  // The top two bits of an id carry the severity and the low part the message number: 0xC0000103
  // is severity 3, message 0x103. Kinds 3 and 4 share the type Error and differ only in the
  // message.
  std::vector<Case> cases{
      {0, EventType::Success, 0x00000104}, {1, EventType::Information, 0x40000101}, {2, EventType::Warning, 0x80000102},
      {3, EventType::Error, 0xC0000103},   {4, EventType::Error, 0xC0000100},
  };
  TEventLog log("PelliwenEchoAgent");
  for (const auto& c : cases) log.WriteEvent(c.kind, "kind " + std::to_string(c.kind));
  // No row for other kinds: nothing is written.
  log.WriteEvent(5, "kind 5");
  log.WriteEvent(255, "kind 255");
  auto records = plat::eventlog::readLog("PelliwenEchoAgent");
  ASSERT_TRUE(records);
  // The count also proves that kinds 5 and 255 left no record.
  ASSERT_EQ(records->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ((*records)[i].type, cases[i].type) << i;
    EXPECT_EQ((*records)[i].eventId, cases[i].id) << i;
    EXPECT_EQ((*records)[i].text, "kind " + std::to_string(cases[i].kind));
  }
}

TEST_F(EventLogWriter, SourceRegistration) {
  TEventLog log("PelliwenFileAgent2");
  EXPECT_FALSE(log.UnregisterSource()) << "never registered";
  ASSERT_TRUE(log.RegisterSource("/opt/pelliwen/PwFile"));
  // Registering again succeeds and must not add a second key, which the list of subkeys below
  // confirms.
  ASSERT_TRUE(log.RegisterSource("/opt/pelliwen/PwFile"));
  auto parent =
      plat::RegKey::open(plat::RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application");
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->subKeyNames(), std::vector<std::string>{"PelliwenFileAgent2"});
  // Key names are found in any letter case, so the lower-case name reaches the same key.
  auto key = plat::RegKey::open(plat::RegRoot::LocalMachine, EventSourceKey("pelliwenfileagent2"));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->value("EventMessageFile"), (plat::RegValue{plat::RegType::ExpandString, "/opt/pelliwen/PwFile", 0}));
  // 7 is the sum of the type bits for error (1), warning (2) and information (4).
  EXPECT_EQ(key->value("TypesSupported"), (plat::RegValue{plat::RegType::Dword, "", 7}));

  // Writing needs no registration, and registration writes no event.
  EXPECT_TRUE(plat::eventlog::readLog("PelliwenFileAgent2")->empty());

  EXPECT_TRUE(log.UnregisterSource());
  EXPECT_FALSE(plat::RegKey::open(plat::RegRoot::LocalMachine, EventSourceKey("PelliwenFileAgent2")));
  // Once the key is gone, a second call reports false, as for a source that was never registered.
  EXPECT_FALSE(log.UnregisterSource());

  // A name that would make a key below another one is refused.
  TEventLog nested("Pelliwen\\Nested");
  EXPECT_FALSE(nested.RegisterSource("/x"));
  EXPECT_FALSE(nested.UnregisterSource());
}

}  // namespace
