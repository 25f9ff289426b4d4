/*
 * Edits the message queue agent's aliases, tests one with a real message and readies the queue
 * store for the service's account. The aliases live in FAliases: loaded from the settings, changed
 * through the dialog, which trims and checks them, and written back. TestAlias sends to the
 * selected alias's queue and puts the class of the acknowledgement into words. PrepareOtherPlaces
 * opens the store, has ShareStore open it to the account's group, then checks the queue of each
 * local alias and reports through Warn what the account still cannot use.
 */
#include "MqC.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "plat/gui/win.h"
#include "plat/mq.h"
#include "plat/text.h"
#include "pw/KvErrors.h"
#include "pw/KvFunc.h"
#include "pw/Strings.h"

using namespace plat::gui;
using namespace cfg;

namespace {

namespace fs = std::filesystem;

// A group without an entry gives its number as text, so messages have something to print. The name
// is copied out of the library's shared buffer, which a later lookup may overwrite.
std::string GroupName(gid_t Gid) {
  group* g = ::getgrgid(Gid);
  return g ? g->gr_name : std::to_string(Gid);
}

std::string UserName(uid_t Uid) {
  passwd* p = ::getpwuid(Uid);
  return p ? p->pw_name : std::to_string(Uid);
}

// Gives one entry of the store (never through a link) to the group, with the group's access the
// store means it to have: read and write, and entering folders.
std::string GiveToGroup(int DirFd, const char* Name, gid_t Gid) {
  // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open of a named pipe from
  // waiting for a writer. The later steps use this descriptor, so the entry examined is the entry
  // changed.
  int fd = ::openat(DirFd, Name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // An empty result means nothing to report. A link is left alone, and an entry may have vanished
  // since the folder was listed; neither counts as a failure.
  if (fd < 0) return errno == ELOOP || errno == ENOENT ? "" : std::generic_category().message(errno);
  // Filled right after a failing call, because closing the descriptor later may overwrite errno.
  std::string why;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = std::generic_category().message(errno);
  } else if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    // The set-group-ID bit on a folder makes files created in it later inherit the group, so the
    // store stays shared. Mode 0600 on a file becomes 0660, and 0700 on a folder becomes 02770.
    const mode_t bits = S_IRGRP | S_IWGRP | (S_ISDIR(st.st_mode) ? S_IXGRP | S_ISGID : 0);
    // The owner -1 leaves the owner as it is. The mode is set after the group, because changing
    // the group may clear set-ID bits.
    if (::fchown(fd, static_cast<uid_t>(-1), Gid) != 0 || ::fchmod(fd, (st.st_mode & 07777) | bits) != 0)
      why = std::generic_category().message(errno);
  }
  ::close(fd);
  return why;
}

// The store is shared through its folder's group: a store that root made has root's group, which
// no service account is in, and gets the account's own group; one that has a group of the site's
// keeps it, and the account must be in that group.
std::string ShareStore(const fs::path& Folder, const plat::scm::ServiceAccount& Account) {
  // The account must list, enter and write both folders, but needs only to read and write the
  // database file. This runs before any change and again after it.
  auto usable = [&] {
    return plat::scm::accountMayAccess(Account, Folder, R_OK | W_OK | X_OK) &&
           plat::scm::accountMayAccess(Account, Folder / "sessions", R_OK | W_OK | X_OK) &&
           plat::scm::accountMayAccess(Account, Folder / "queues.db", R_OK | W_OK);
  };
  if (usable()) return "";
  const std::string lead =
      "The service's account " + Account.name + " cannot use the message queue store " + Folder.string();
  struct stat st {};
  // Looks at the folder entry itself, so a link standing there is not judged by the owner and
  // group of its target.
  if (::lstat(Folder.c_str(), &st) != 0) return lead + ": " + std::generic_category().message(errno) + ".";
  // The group is changed only when this process is root and the store has both root's owner and
  // root's group. Otherwise the existing group stands, and the text tells how to join it.
  if (::geteuid() != 0 || st.st_gid != 0 || st.st_uid != 0) {
    return lead + ": it is shared through the group " + GroupName(st.st_gid) +
           ". Add the account to that group (usermod -aG " + GroupName(st.st_gid) + " " + Account.name + ").";
  }
  // The first pass handles the store folder and its direct entries, sessions among them, so the
  // second pass needs to handle only the entries inside sessions.
  for (const fs::path& dir : {Folder, Folder / "sessions"}) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0) return lead + ": " + std::generic_category().message(errno) + ".";
    std::string why = dir == Folder ? GiveToGroup(dfd, ".", Account.gid) : "";
    std::error_code ec;
    // Entries are opened by bare name relative to the open folder. If the listing cannot be opened
    // the loop sees no entries, and the access check at the end tells whether that matters.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      // The first failure ends the work on this folder, but the descriptor is still closed before
      // the reason is returned.
      if (!why.empty()) break;
      why = GiveToGroup(dfd, entry.path().filename().c_str(), Account.gid);
    }
    ::close(dfd);
    if (!why.empty()) return lead + ": " + why + ".";
  }
  // The store's own entries have now been given to the group, so a remaining refusal is put down
  // to the folders above it.
  if (usable()) return "";
  return lead + ": every folder above it must be open to that account.";
}

}  // namespace

// TestAlias shows this text for the acknowledgement it receives. The 0x80 codes mean the message
// did not arrive, the 0xC0 codes that it was lost after arriving. An unlisted code is printed in
// decimal, so 0x800B gives 32779.
std::string MqMessageClassText(int Code) {
  switch (Code) {
    case 0: return "Normal MSMQ message.";
    case 1: return "Sent each time the message enters or leaves an MSMQ server.";
    case 2: return "The message reached its destination queue.";
    case 0x4000: return "The message was retrieved by the receiving application.";
    case 0x8000: return "The destination queue does not exist.";
    case 0x8001: return "The message was purged before reaching the destination queue.";
    case 0x8002:
      return "The message was sent, but did not reach the destination queue within the allowed time period.";
    case 0x8003: return "The message's destination queue is full.";
    case 0x8004: return "The sending application does not have access rights to the destination queue.";
    case 0x8005: return "The message's hop count is exceeded.";
    case 0x8006:
      return "MSMQ could not authenticate the original message. The original message's digital signature is not "
             "valid.";
    case 0x8007: return "The destination Queue Manager could not decrypt a private (encrypted) message (see PrivLevel).";
    case 0x8008: return "The source Queue Manager could not encrypt a private message (see PrivLevel).";
    case 0x8009: return "A transaction message was sent to a non-transaction queue.";
    case 0x800A: return "A non-transaction message was sent to a transaction queue.";
    case 0xC000: return "The queue was deleted before the message could be read from the queue.";
    case 0xC001: return "The queue was purged and the message no longer exists.";
    case 0xC002: return "The message was not removed from the queue before its time-to-be-received timer expired.";
    default: return "Message Queue Error: " + std::to_string(Code);
  }
}

// ---- the Message Queue Alias dialog ------------------------------------------------------------------

namespace {

// Adds the computer, queue and transactional fields to the shared alias dialog. The base class is
// given the id of the name field; the two overrides move only the other three values between
// record and controls.
class TAliasForm : public TAliasDialog<pw::TMqAlias> {
 public:
  explicit TAliasForm(QWidget* Owner)
      : TAliasDialog(
            DialogTemplate{
                "Message Queue Alias",
                220,
                170,
                {
                    {-1, ControlKind::Static, "&Alias Name:", 8, 10, 70, 8},
                    {idEdtName, ControlKind::Edit, "", 80, 8, 132, 12, kAutoHScroll, {}, "edtName"},
                    {-1, ControlKind::Static, "&Computer Name:", 8, 28, 70, 8},
                    {idEdtComputer, ControlKind::Edit, "", 80, 26, 132, 12, kAutoHScroll, {}, "edtComputer"},
                    {-1, ControlKind::Static, "&Queue Name:", 8, 46, 70, 8},
                    {idEdtQueue, ControlKind::Edit, "", 80, 44, 132, 12, kAutoHScroll, {}, "edtQueue"},
                    {idChkTransactional, ControlKind::CheckBox, "&Transactional Queue", 80, 62, 132, 10, 0, {},
                     "chkTransactional"},
                },
                "AliasForm"},
            {idEdtName, idMemo1, 70, 80, 150}, Owner) {}

 private:
  void ShowAlias(const pw::TMqAlias& a) override {
    Controls& c = controls();
    c.setText(idEdtComputer, a.ComputerName);
    c.setText(idEdtQueue, a.QueueName);
    c.setCheck(idChkTransactional, a.Transactional ? 1 : 0);
  }

  // Both checks come before the first assignment, so a refused dialog leaves the record unchanged.
  // Text of blanks alone counts as empty, and whether the queue exists is not asked here.
  bool TakeAlias(pw::TMqAlias& a) override {
    Controls& c = controls();
    if (pw::Trim(c.text(idEdtComputer)).empty()) return Fail(idEdtComputer, "Computer name is required.");
    if (pw::Trim(c.text(idEdtQueue)).empty()) return Fail(idEdtQueue, "Queue name is required.");
    a.ComputerName = pw::Trim(c.text(idEdtComputer));
    a.QueueName = pw::Trim(c.text(idEdtQueue));
    a.Transactional = c.check(idChkTransactional) != 0;
    return true;
  }
};

}  // namespace

// ---- the form ----------------------------------------------------------------------------------------

TConfigMqForm::TConfigMqForm()
    : TConfigFormOf("MqAgent", "MqAgent"),
      FAliases(AddPage(std::make_unique<TConfigPage>(
                   "tabAliases", AliasPageTemplate({"Aliases", "tabAliases", "Alias", "&Message Queue Aliases:",
                                                    "Send Test Message", false}))),
               kAliasPageIds) {
  // Ties the list to its dialog, to a maker of blank aliases and to the test. The test callback
  // holds this, so the form must stay at its address while the list can call it.
  FAliases.Hook<TAliasForm>(*this, [] { return pw::TMqAlias{}; }, [this] { TestAlias(); });
}

void TConfigMqForm::LoadOwnSettings(pw::TPelliwenMqIniFile& Ini) {
  FAliases.Load(Ini.ReadMqAliases());
  Aliases().SetText(idAliasTab,
                    "An alias assigns a name that your programs will use to access an existing message queue.");
}

void TConfigMqForm::SaveOwnSettings(pw::TPelliwenMqIniFile& Ini) { Ini.WriteMqAliases(FAliases.Records()); }

// Sends a test message to the alias's queue and waits for the acknowledgement of its arrival on
// the product's administration queue. Only the acknowledgement of this message counts: others
// (late ones of earlier tests) are taken off the queue and dropped.
void TConfigMqForm::TestAlias() {
  pw::TMqAlias* selected = FAliases.Selected();
  if (!selected) return;
  // A copy, so that nothing below depends on the pointer into the list.
  const pw::TMqAlias alias = *selected;
  WaitCursor cursor;
  plat::MqQueueInfo admin;
  // Creating fails when the queue is already there, and the admin object is used below in either
  // case.
  try {
    admin.setPathName(".\\" + pw::ProductNamePrefix);
    admin.setLabel(pw::ProductDisplayName + " Administration Queue");
    // Readable by its owner only: what arrives there tells about the queues of this computer.
    admin.create(false, false);
  } catch (const std::exception&) {
    // It normally exists from an earlier test.
  }
  plat::MqQueue acks = admin.open(plat::MqAccess::Receive, plat::MqShare::DenyNone);
  plat::MqQueueInfo destination;
  // A direct format name addresses the computer itself, with no directory lookup: computer PC1 and
  // queue orders give DIRECT=OS:PC1\orders.
  destination.setFormatName("DIRECT=OS:" + alias.ComputerName + "\\" + alias.QueueName);
  plat::MqQueue queue = destination.open(plat::MqAccess::Send, plat::MqShare::DenyNone);
  if (!queue.isOpen()) throw pw::Exception("Destination queue not open");
  plat::MqMessage message;
  message.setLabel(pw::ProductDisplayName + " MqAgent Test Message");
  message.setBody(pw::ProductDisplayName + " MqAgent Test Message");
  message.setDelivery(plat::MqDelivery::Recoverable);
  // Bounds the delivery time, so a message that is stuck on its way can come back as class 0x8002
  // instead of giving no answer.
  message.setMaxTimeToReachQueue(10);
  // Asks for acknowledgements of failure as well as of arrival. Without the failures, a missing or
  // full queue would look like a mere timeout.
  message.setAck(plat::MqAck::FullReachQueue);
  message.setAdminQueueInfo(admin);
  // A transactional queue takes only transactional messages and a plain queue only plain ones, so
  // a wrong Transactional flag shows up as class 0x8009 or 0x800A.
  message.send(queue, alias.Transactional ? plat::MqTxMode::SingleMessage : plat::MqTxMode::None);

  // One deadline covers the whole loop. If the limit were 5000 ms and dropping old
  // acknowledgements took 1200, the next wait would be 3800, so leftovers cannot prolong the test.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReceiveTimeoutMs);
  std::optional<plat::MqMessage> ack;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    // Past the deadline the remainder is negative and is raised to 0.
    ack = acks.receive(plat::MqTxMode::None, false, false, static_cast<std::int32_t>(std::max<long long>(left, 0)));
    if (!ack) throw pw::Exception("Receive failed");
    // An acknowledgement carries the id of the message it answers as its correlation id.
    if (ack->correlationId() == message.id()) break;
  }
  const int code = ack->messageClass();
  ShowBox(Owner, code == plat::MqClass::AckReachQueue ? TBox::Information : TBox::Error, MqMessageClassText(code));
}

// Problems are reported one by one and the work goes on to the next alias; only a store that
// cannot be opened ends it early.
void TConfigMqForm::PrepareOtherPlaces(const plat::scm::ServiceAccount& Account,
                                       const std::function<void(const std::string&)>& Warn) {
  const fs::path folder = plat::MqStore::defaultFolder();
  std::shared_ptr<plat::MqStore> store;
  try {
    // Made now when it is missing: where the machine keeps it, the account could not make it.
    store = plat::MqStore::local();
  } catch (const std::exception& e) {
    Warn("The service's account " + Account.name + " cannot use the message queue store " + folder.string() + ": " +
         e.what());
    return;
  }
  // ShareStore returns an empty text when the account can use the store, and that is passed on as
  // well, so Warn must accept an empty message.
  Warn(ShareStore(folder, Account));
  // A copy taken once: handing over a queue below does not change the owner recorded here, so a
  // second alias for the same queue hands it over again.
  const auto queues = store->queues();
  for (const pw::TMqAlias& alias : FAliases.Records()) {
    // Queues on other computers are not in this store, so nothing can be checked or changed for
    // them.
    if (!plat::scm::isLocalComputer(alias.ComputerName)) continue;
    // Names match without regard to case; the later texts use the spelling in the store.
    const auto q = std::find_if(queues.begin(), queues.end(),
                                [&](const plat::MqQueueStatus& s) { return plat::equalsIgnoreCase(s.name, alias.QueueName); });
    if (q == queues.end()) {
      Warn("The queue \"" + alias.QueueName + "\" of alias " + alias.Name +
           " does not exist on this computer. Create it (pwmq create " + alias.QueueName + ").");
      continue;
    }
    // Either condition is enough for the account to receive, so there is nothing to do.
    if (q->worldReadable || q->owner == Account.uid) continue;
    const std::string lead = "Only the owner of the queue \"" + q->name + "\" (" + UserName(q->owner) +
                             ") may receive from it, and the service's account " + Account.name + " is not";
    // A queue the administrator made for the agent's alias is the agent's to receive from.
    if (q->owner == 0 && ::geteuid() == 0) {
      try {
        plat::MqQueueInfo info(store);
        info.setPathName(".\\" + q->name);
        info.giveTo(Account.uid);
        continue;
      } catch (const std::exception& e) {
        // A failed handover is reported with its cause and does not stop the remaining aliases
        // from being checked.
        Warn(lead + ": " + e.what());
        continue;
      }
    }
    Warn(lead + ". Let its owner create it again as that account or world-readable (pwmq create --world-readable " +
         q->name + ").");
  }
}
