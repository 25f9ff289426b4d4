// PwMqC: message-queue aliases in their dialog, written on one line each, and the test message
// against queues of a private queue store: arrival, a missing queue, a transactional alias on a
// plain queue, and a late acknowledgement of an earlier message that must not count; its window
// and dialog offscreen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "MqC.h"
#include "cfgtest/fixture.h"
#include "cfgtest/screens.h"
#include "plat/mq.h"
#include "pwtest/require.h"

namespace {

using namespace cfg;
using namespace plat::gui;
using namespace plat::gui::win;
using namespace std::chrono_literals;

class MqConfig : public cfgtest::ConfigFixture {
 protected:
  // The static folder is made at the first SetUp and outlives each fixture object, while the
  // variable is set again for each test because TearDown removes it.
  void SetUp() override {
    ConfigFixture::SetUp();
    // The process opens the machine's queue store once: one folder for all tests, emptied for each.
    static const pwtest::TempDir store{"cfgmq"};
    ::setenv("PW_MQ_STORE", store.path().c_str(), 1);
    // A queue left by an earlier test would carry its messages and its owner into the next one.
    // System queues stay, since they are not the tests' own to remove.
    for (const plat::MqQueueStatus& q : plat::MqStore::local()->queues()) {
      if (q.system) continue;
      plat::MqQueueInfo info;
      info.setPathName(".\\" + q.name);
      info.remove();
    }
  }
  void TearDown() override {
    ::unsetenv("PW_MQ_STORE");
    ConfigFixture::TearDown();
  }
  // The path .\name means a queue on this computer. The second argument makes the queue
  // world-readable, in contrast to the queue in AQueueOfAnotherUserIsNamedNotTaken, which is
  // created with false there and draws the warning about its owner.
  static void createQueue(const std::string& name, bool transactional) {
    plat::MqQueueInfo q;
    q.setPathName(".\\" + name);
    q.create(transactional, true);
  }
  // Lines holds one Name=description entry per alias and must end in a line break, because the
  // alias sections are appended directly after it.
  void aliases(const std::string& lines, const std::string& sections) {
    write("PwMq.INI", "[Aliases]\n" + lines + sections);
  }
};

TEST(MqMessageClassText, KnownCodesAndOthers) {
  EXPECT_EQ(MqMessageClassText(2), "The message reached its destination queue.");
  EXPECT_EQ(MqMessageClassText(0x8000), "The destination queue does not exist.");
  EXPECT_EQ(MqMessageClassText(0xC002),
            "The message was not removed from the queue before its time-to-be-received timer expired.");
  // A code without a sentence of its own falls back to its decimal number.
  EXPECT_EQ(MqMessageClassText(7), "Message Queue Error: 7");
}

// The aliases pair the transactional flag with the kind of queue: A is plain on plain, B has no
// queue, C is transactional on a plain queue and D is transactional on a transactional one.
// Mismatch C must be reported as a failure, not as an arrival.
TEST_F(MqConfig, TheTestMessageReportsItsOwnAcknowledgement) {
  createQueue("orders", false);
  createQueue("ledger", true);
  aliases("A=a\nB=b\nC=c\nD=d\n",
          "[A]\nComputerName=.\nQueueName=orders\n[B]\nComputerName=.\nQueueName=missing\n"
          "[C]\nComputerName=.\nQueueName=orders\nTransactional=1\n[D]\nComputerName=.\nQueueName=ledger\n"
          "Transactional=1\n");
  auto form = open<TConfigMqForm>("PwMqC");
  // With 2 seconds instead of the default 15, an acknowledgement that does not come fails the test
  // sooner.
  form->ReceiveTimeoutMs = 2000;
  ASSERT_EQ(form->AliasList().Records().size(), 4u);
  struct Case {
    int entry;
    const char* box;
    unsigned icon;
  };
  // Entry is the position in the alias list, 0 to 3 for A to D.
  const Case cases[] = {
      {0, "The message reached its destination queue.", MB_ICONINFORMATION},
      {1, "The destination queue does not exist.", MB_ICONERROR},
      {2, "A transaction message was sent to a non-transaction queue.", MB_ICONERROR},
      {3, "The message reached its destination queue.", MB_ICONINFORMATION},
  };
  for (const Case& k : cases) {
    form->Aliases().choose(idAliasList, k.entry);
    form->Aliases().click(idAliasTest);
    // Taking the boxes also empties the list, so each pass compares exactly the one text its own
    // click produced.
    EXPECT_EQ(boxes(), std::vector<std::string>{k.box}) << k.entry;
    EXPECT_EQ(lastIcon(), k.icon) << k.entry;
  }
  // The administration queue is the product's, readable by its owner only.
  plat::MqQueueInfo admin;
  admin.setPathName(".\\Pelliwen");
  // The object knows just the path until refresh() fetches the stored properties, so this has to
  // come before the label and the read permission are checked.
  admin.refresh();
  EXPECT_FALSE(admin.isWorldReadable());
  EXPECT_EQ(admin.label(), "Pelliwen Administration Queue");
}

TEST_F(MqConfig, ALateAcknowledgementOfAnotherMessageDoesNotCount) {
  createQueue("orders", false);
  aliases("A=a\n", "[A]\nComputerName=.\nQueueName=orders\n");
  auto form = open<TConfigMqForm>("PwMqC");
  form->ReceiveTimeoutMs = 2000;
  // The fixture makes no administration queue, so a first complete test runs before that queue is
  // used as the target of another message's acknowledgement.
  form->Aliases().click(idAliasTest);
  ASSERT_EQ(boxes(), std::vector<std::string>{"The message reached its destination queue."});
  // An earlier message's refusal waits in the administration queue.
  plat::MqQueueInfo admin;
  admin.setPathName(".\\Pelliwen");
  plat::MqQueueInfo missing;
  // A direct format name addresses the queue without looking it up, so it can be opened for
  // sending although no queue called gone exists. The failure then comes back as an
  // acknowledgement instead of an error here.
  missing.setFormatName("DIRECT=OS:.\\gone");
  plat::MqMessage earlier;
  earlier.setBody("earlier");
  // This level asks for word of arrival or of failure to arrive, so the missing queue yields a
  // negative acknowledgement in the administration queue.
  earlier.setAck(plat::MqAck::FullReachQueue);
  earlier.setAdminQueueInfo(admin);
  earlier.send(missing.open(plat::MqAccess::Send));
  // A test that accepted whichever acknowledgement it met first could now report that the
  // destination queue does not exist, although its own message arrived. It has to tell its own
  // message's answer from the other.
  form->Aliases().click(idAliasTest);
  EXPECT_EQ(boxes(), std::vector<std::string>{"The message reached its destination queue."});
  // Both acknowledgements were taken off the queue.
  EXPECT_FALSE(admin.open(plat::MqAccess::Receive).receive(plat::MqTxMode::None, false, false, 0));
}

TEST_F(MqConfig, TheDialogChecksAndKeepsTheDescriptionOnOneLine) {
  aliases("Q=q\n", "[Q]\nComputerName=.\nQueueName=orders\n");
  ScriptedDialogs dialogs;
  auto form = open<TConfigMqForm>("PwMqC");
  // The script is queued before the Add click below, because the dialog runs within that click.
  dialogs.next([](Dialog& d) {
    // The existing alias is Q, so the refusal of q shows that names are compared without regard to
    // case.
    d.type(idEdtName, "q");
    d.click(IDOK);
    EXPECT_EQ(d.controls().focus(), idEdtName);
    d.type(idEdtName, "Invoices");
    // Spaces alone count as an empty computer name.
    d.type(idEdtComputer, "   ");
    d.click(IDOK);
    EXPECT_EQ(d.controls().focus(), idEdtComputer);
    // The surrounding spaces are trimmed: the refusal moves on to the queue name, and the file
    // later holds a bare dot.
    d.type(idEdtComputer, " . ");
    d.click(IDOK);
    EXPECT_EQ(d.controls().focus(), idEdtQueue);
    d.type(idEdtQueue, "invoices");
    d.click(idChkTransactional);
    // An alias's description shares one line of the INI file with its name, so the line break has
    // to become a space before it is written.
    d.type(idMemo1, "Invoices\r\nof the month");
    d.click(IDOK);
  });
  form->Aliases().click(idAliasAdd);
  // Three of the four OK clicks are refused, each with one box, in the order the script provokes
  // them. The fourth ends the dialog silently.
  EXPECT_EQ(boxes(), (std::vector<std::string>{"Alias name is already used by another alias.",
                                               "Computer name is required.", "Queue name is required."}));
  // The new alias lives in the form alone until this OK writes the settings file.
  form->btnOKClick();
  // A fresh reader of the file checks what was stored, not what the form still holds in memory.
  auto written = pw::TPelliwenMqIniFile(file("PwMq.INI")).ReadMqAliases();
  ASSERT_EQ(written.size(), 2u);
  // Invoices was added after Q yet comes first, since the aliases are kept in order of name.
  EXPECT_EQ(written[0].Name, "Invoices");
  EXPECT_EQ(written[0].ComputerName, ".");
  EXPECT_EQ(written[0].QueueName, "invoices");
  EXPECT_TRUE(written[0].Transactional);
  EXPECT_EQ(written[0].Description, "Invoices of the month");
}

// The set-up of the README, as root: a queue made with pwmq, its alias configured and tested
// (which opens the store), install, OK, start as the service's account, and the agent sends to the
// queue and receives from it.
TEST_F(MqConfig, InstalledTheAgentSendsToAndReceivesFromItsAliasQueueAsItsAccount) {
  PWTEST_REQUIRE(::geteuid() == 0, "a service runs as an account of its own only when root installs it");
  // The child process inherits PW_MQ_STORE from SetUp, so pwmq creates the queue in the same
  // private store that the form and the agent use.
  pwtest::Process make({PW_PWMQ, "create", "orders"});
  ASSERT_EQ(make.wait(30s), 0) << make.output();
  // The service really starts in this test, so it needs the real agent program. The next test does
  // not start it and makes do with a small executable file.
  copyProgram("PwMq");
  aliases("ORDERS=o\n", "[ORDERS]\nComputerName=.\nQueueName=orders\n");
  const std::uint16_t port = pwtest::freePort();
  auto form = open<TConfigMqForm>("PwMqC");
  form->Listen().type(edtTcpPort, std::to_string(port));
  form->Aliases().choose(idAliasList, 0);
  // This test message stays in the queue and is the first one the agent receives further down.
  form->Aliases().click(idAliasTest);
  EXPECT_EQ(boxes(), std::vector<std::string>{"The message reached its destination queue."});
  form->NTService().click(btnInstallService1);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Successfully installed as a Windows NT Service."});
  form->btnOKClick();
  ASSERT_TRUE(form->Closed());
  auto account = service("PelliwenMqAgent")->runAccount();
  ASSERT_TRUE(account);
  // Root created the queue, so its owner must have changed to the service's account for the agent
  // to receive from it.
  for (const auto& q : plat::MqStore::local()->queues()) {
    if (q.name == "orders") {
      EXPECT_EQ(q.owner, account->uid);
    }
  }

  pwtest::LineClient client;
  ASSERT_TRUE(startAndConnect("PelliwenMqAgent", port, client));
  // Each reply repeats the number of its request, and 000 after it means success.
  EXPECT_EQ(client.request("01.open ORDERS send"), "01 000");
  EXPECT_EQ(client.request("02.ORDERS.send Hello from the service"), "02 000");
  // The alias was opened for sending, so it is closed and opened again before anything is received
  // through it.
  EXPECT_EQ(client.request("03.close ORDERS"), "03 000");
  EXPECT_EQ(client.request("04.open ORDERS receive"), "04 000");
  // The test message first, then the one just sent.
  EXPECT_EQ(client.request("05.ORDERS.receive 5").substr(0, 7), "05 000 ");
  // The first word of the sent text comes back apart from the rest, joined to it by a bar: Hello,
  // then from the service.
  EXPECT_EQ(client.request("06.ORDERS.receive 5"), "06 000 Hello|from the service");
}

// A queue of another user is not the installer's to give: it says whose it is and what to do.
TEST_F(MqConfig, AQueueOfAnotherUserIsNamedNotTaken) {
  PWTEST_REQUIRE(::geteuid() == 0, "a service runs as an account of its own only when root installs it");
  pwtest::writeFile(file("PwMq"), "a program");
  std::filesystem::permissions(file("PwMq"), std::filesystem::perms(0755));
  {
    plat::MqQueueInfo q;
    q.setPathName(".\\theirs");
    // Not world-readable, so that ownership alone decides who may receive.
    q.create(false, false);
    // User id 1 is the account daemon, the name the warning must show.
    q.giveTo(1);
  }
  // THEIRS stands first in the file, but the warning starts with GONE because the aliases are
  // taken in order of name. Both problems arrive in one box, parted by an empty line.
  aliases("THEIRS=t\nGONE=g\n", "[THEIRS]\nComputerName=.\nQueueName=theirs\n[GONE]\nComputerName=.\nQueueName=gone\n");
  auto form = open<TConfigMqForm>("PwMqC");
  form->NTService().click(btnInstallService1);
  // The account is known once the service is installed, so its name is read back from there
  // instead of being written into the expected text.
  const std::string name = service("PelliwenMqAgent")->runAccount()->name;
  EXPECT_EQ(boxes(), (std::vector<std::string>{
                         "Successfully installed as a Windows NT Service.",
                         "Warning: The queue \"gone\" of alias GONE does not exist on this computer. Create it (pwmq "
                         "create gone).\r\n\r\nOnly the owner of the queue \"theirs\" (daemon) may receive from it, "
                         "and the service's account " + name + " is not. Let its owner create it again as that "
                         "account or world-readable (pwmq create --world-readable theirs)."}));
}

TEST_F(MqConfig, WindowShowsEveryPageAndTheAliasDialog) {
  testkit::ensureApp();
  aliases("Q=Orders of the shop\n", "[Q]\nComputerName=.\nQueueName=orders\n");
  TConfigMqForm form;
  // The window opens the form as it is constructed, so the program's path must be set before that.
  form.ProgramFile = file("PwMqC").string();
  TConfigWindow window(form);
  ASSERT_TRUE(window.Opened());
  EXPECT_EQ(cfgtest::grabEveryPage(window, "PwMqC"),
            (std::vector<std::string>{"Listen", "Buffers", "NT Service", "About", "Aliases"}));
  // The click on btnEdit does not return while the dialog is open, so the actions on the dialog
  // are registered beforehand.
  testkit::whenModal([](QWidget& modal) {
    testkit::saveScreen(modal, "PwMqC", "AliasForm");
    testkit::click(modal, "btnCancel");
  });
  // Aliases is the fifth page, after the four pages of the base form.
  window.Tabs()->setCurrentIndex(4);
  testkit::click(window, "btnEdit");
  // Without this check the test would also pass if the dialog did not open at all.
  EXPECT_TRUE(testkit::modalActionsDone());
}

}  // namespace
