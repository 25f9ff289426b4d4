/*
 * Carries out the file agent's text requests: ExecuteCommand picks a handler by command word, and
 * the handler leaves the answer in FReply. Open files and mapped views belong to the connection,
 * filed under lower-case aliases in two maps guarded by FLock, while OpenLock spans an open from
 * its lookup to the entry's arrival in the map. Requests on an entry run under that entry's own
 * lock, and closing takes the entry off its map before waiting for that lock. The agent opens the
 * home folder and builds the memory-map aliases before it calls InitializeAgent.
 */
#include "pw/FileAgent.h"

#include "plat/fs/path.h"
#include "pw/Encode.h"
#include "pw/FileReplies.h"
#include "pw/KVStart.h"
#include "pw/Strings.h"

namespace pw {

using namespace plat::fs;
using namespace fileagent;

namespace {

// Windows' limit of a folder name that GetCurrentDirectory hands back.
constexpr std::size_t kMaxPath = 260;

// Hands the entry over to the caller and drops it from the map, or gives nullptr when the name is
// unknown. The pointer is moved out before the erase, since erasing destroys the map's own.
template <class Map>
typename Map::mapped_type Take(Map& Entries, const std::string& Name) {
  auto it = Entries.find(Name);
  if (it == Entries.end()) return nullptr;
  auto entry = std::move(it->second);
  Entries.erase(it);
  return entry;
}

// The reply of a request on an open file or view: Request run with the entry's lock held, or
// kReplyAliasNotOpen when the connection has no such entry or it was closed while the request
// waited for it.
template <class Entry, class Request>
std::string WithEntry(const std::shared_ptr<Entry>& Found, Request Run) {
  if (!Found) return kReplyAliasNotOpen;
  std::lock_guard lock(Found->Lock());
  // Found keeps the entry alive during the wait for its lock, even when a close has taken it off
  // the map meanwhile. Closed is asked only with the lock held: asked earlier, the answer could be
  // out of date by the time Request runs.
  if (Found->Closed()) return kReplyAliasNotOpen;
  return Run(*Found);
}

// The reply of close and mmclose: the entry named by Word taken off the connection's list, then
// closed once the request that holds it has finished.
template <class Remove, class Close>
std::string CloseEntry(const std::string& Word, Remove Take, Close Finish) {
  const std::string name = LowerCaseWord(Word);
  if (name.empty()) return SyntaxError(kNeedAlias);
  // Off the map first, so that requests arriving from now on no longer find the alias; those that
  // found it before either finish first or see Closed after their wait.
  auto entry = Take(name);
  if (!entry) return kReplyAliasNotOpen;
  std::lock_guard lock(entry->Lock());
  Finish(*entry);
  return kReplyOk;
}

template <class Map>
typename Map::mapped_type Find(const Map& Entries, const std::string& Name) {
  auto it = Entries.find(Name);
  return it == Entries.end() ? nullptr : it->second;
}

}  // namespace

// ---- the connection --------------------------------------------------------------------------------

TFileLineSocket::~TFileLineSocket() {
  // The connection is freed when its last request has let go of it: nothing uses these any more.
  FFiles.clear();
  FViews.clear();
}

// Gives a copy of the shared pointer, so the file outlives FLock and a close that comes in
// between.
std::shared_ptr<TFileAlias> TFileLineSocket::FindFile(const std::string& Name) const {
  std::lock_guard lock(FLock);
  return Find(FFiles, Name);
}

// An alias already in the map keeps its entry and the result is false. OpenFile can pass over the
// result because it has looked the name up under the same OpenLock.
bool TFileLineSocket::AddFile(const std::shared_ptr<TFileAlias>& File) {
  std::lock_guard lock(FLock);
  return FFiles.emplace(File->Name(), File).second;
}

std::shared_ptr<TFileAlias> TFileLineSocket::RemoveFile(const std::string& Name) {
  std::lock_guard lock(FLock);
  return Take(FFiles, Name);
}

std::shared_ptr<TMapViewOfFile> TFileLineSocket::FindView(const std::string& Name) const {
  std::lock_guard lock(FLock);
  return Find(FViews, Name);
}

bool TFileLineSocket::AddView(const std::string& Name, const std::shared_ptr<TMapViewOfFile>& View) {
  std::lock_guard lock(FLock);
  return FViews.emplace(Name, View).second;
}

std::shared_ptr<TMapViewOfFile> TFileLineSocket::RemoveView(const std::string& Name) {
  std::lock_guard lock(FLock);
  return Take(FViews, Name);
}

// ---- the interpreter -------------------------------------------------------------------------------

TFileSocketThread& TFileWorkerThread::Agent() const {
  auto* agent = dynamic_cast<TFileSocketThread*>(&SocketThread());
  if (!agent) throw Exception("The worker does not belong to a file agent");
  return *agent;
}

// Word 2 is tried as a command first; only when it is none of these is it taken as an alias, with
// the command in word 3. With "data read 0 100" from word 2 on, the request falls through to
// ReadData, which takes 0 from word 4 and 100 from word 5.
void TFileWorkerThread::ExecuteCommand() {
  const std::string word = LowerCaseWord(Word(2));
  if (word == "open" || word == "op") return OpenFile(false);
  if (word == "create" || word == "cr") return OpenFile(true);
  if (word == "close" || word == "cl") return CloseFile();
  if (word == "homedir" || word == "hd") return HomeDir();
  if (word == "createdir" || word == "cd") return NamedEntry("createdir");
  if (word == "removedir" || word == "rd") return NamedEntry("removedir");
  if (word == "delete" || word == "de") return NamedEntry("delete");
  if (word == "fileexists" || word == "fe") return NamedEntry("fileexists");
  if (word == "copy" || word == "co") return CopyOrMove(true);
  if (word == "move" || word == "mo" || word == "rename" || word == "re") return CopyOrMove(false);
  if (word == "mmopen" || word == "mop") return MMOpen();
  if (word == "mmclose" || word == "mcl") return MMClose();
  const std::string command = LowerCaseWord(Word(3));
  if (command == "read" || command == "r") return ReadData(false);
  if (command == "bread" || command == "br") return ReadData(true);
  if (command == "readln" || command == "rl") return ReadLn();
  if (command == "write" || command == "w") return WriteData("write");
  if (command == "bwrite" || command == "bw") return WriteData("bwrite");
  if (command == "writeln" || command == "wl") return WriteData("writeln");
  if (command == "mmread" || command == "mr") return MMRead(false);
  if (command == "mmbread" || command == "mbr") return MMRead(true);
  if (command == "mmwrite" || command == "mw") return MMWrite(false);
  if (command == "mmbwrite" || command == "mbw") return MMWrite(true);
  FReply = kReplyUnknownCommand;
}

void TFileWorkerThread::OpenFile(bool Create) {
  TFileLineSocket& connection = ConnectionAs<TFileLineSocket>();
  // Held until the entry is in the map: without it two opens of one alias could both find the name
  // free and both open the file.
  std::lock_guard opening(connection.OpenLock());
  if (connection.FindFile(LowerCaseWord(Word(3)))) {
    FReply = kReplyAliasAlreadyOpen;
    return;
  }
  TOpenArguments args;
  try {
    args = ParseOpenArguments(Arguments());
  } catch (const EFileArgument& e) {
    FReply = SyntaxError(e.Message());
    return;
  }
  // A create needs write access: TFileAlias::Open looks at the read-only flag first and would
  // otherwise open an existing file instead of starting an empty one. The reply then says
  // ReadWrite too.
  if (Create) args.ReadOnly = false;
  if (connection.FindFile(args.Alias)) {
    FReply = kReplyAliasAlreadyOpen;
    return;
  }
  auto file = std::make_shared<TFileAlias>(args.Alias, args.FileName, args.ReadOnly, args.Shared);
  Error e = file->Open(Agent().Home(), Create);
  // Devices, pipes and names that lead out of the home folder.
  if (e == kInvalidName) {
    FReply = SyntaxError(kInvalidFileName);
    return;
  }
  if (e != kOk) {
    FReply = kReplyOpenFailed + ErrorText(e);
    return;
  }
  connection.AddFile(file);
  FReply = std::string(kReplyOkWith) + (args.ReadOnly ? kAccessReadOnly : kAccessReadWrite) +
           (args.Shared ? kSharingShared : kSharingExclusive);
}

void TFileWorkerThread::CloseFile() {
  TFileLineSocket& connection = ConnectionAs<TFileLineSocket>();
  FReply = CloseEntry(
      Word(3), [&](const std::string& Name) { return connection.RemoveFile(Name); },
      [](TFileAlias& File) { File.Close(); });
}

std::shared_ptr<TFileAlias> TFileWorkerThread::OpenAlias() {
  return ConnectionAs<TFileLineSocket>().FindFile(LowerCaseWord(Word(2)));
}

std::shared_ptr<TMapViewOfFile> TFileWorkerThread::OpenView() {
  return ConnectionAs<TFileLineSocket>().FindView(LowerCaseWord(Word(2)));
}

// Checks offset and length before looking for the file, so a syntax error is answered ahead of an
// alias that is not open.
void TFileWorkerThread::ReadData(bool Binary) {
  TFileOffset offset;
  if (!ParseOffset(Word(4), offset)) {
    FReply = SyntaxError(kInvalidOffset);
    return;
  }
  int length = 0;
  try {
    length = ParseReadLength(Word(5), Binary ? kMaxBinaryReadLength : kMaxReadLength);
  } catch (const EFileArgument& e) {
    FReply = SyntaxError(e.Message());
    return;
  }
  FReply = WithEntry(OpenAlias(), [&](TFileAlias& File) {
    // ReadLn answers from the kept remainder of a long line before it reads the file. That
    // remainder no longer fits once this read moves the position, so it is dropped.
    File.ClearRest();
    return File.Read(offset, length, Binary);
  });
}

void TFileWorkerThread::ReadLn() {
  FReply = WithEntry(OpenAlias(), [](TFileAlias& File) { return File.ReadLn(); });
}

// Decodes the data before the entry's lock is taken, so bad data is refused without waiting for a
// running request. A write or bwrite starts with an offset word; a writeln has none and keeps the
// preset offset, the end of the file.
void TFileWorkerThread::WriteData(const std::string& Command) {
  TFileOffset offset{0, TOffsetOrigin::End};
  std::string bytes;
  if (Command == "writeln") {
    bytes = StripQuotes(Arguments()) + "\r\n";
  } else {
    // On a view of the arguments: the data of a bwrite is most of a long line.
    std::string_view rest = Arguments(), word;
    SplitFirst(rest, " ", word);
    if (!ParseOffset(word, offset)) {
      FReply = SyntaxError(kInvalidOffset);
      return;
    }
    if (Command == "bwrite") {
      int n = UUDecode(rest, bytes, kMaxBinaryWrite);
      if (n == kUUInvalid) {
        FReply = SyntaxError(kNeedUUEncoded);
        return;
      }
      if (n == kUUTooLong) {
        FReply = SyntaxError(UUEncodedOver(kMaxBinaryWrite));
        return;
      }
    } else {
      bytes = StripQuotes(rest);
    }
  }
  FReply = WithEntry(OpenAlias(), [&](TFileAlias& File) {
    File.ClearRest();
    return File.Write(offset, bytes);
  });
}

void TFileWorkerThread::HomeDir() {
  const std::string& dir = Agent().Home().windowsPath();
  // A path of exactly 260 characters still passes; one of 261 gets the error reply.
  FReply = dir.size() > kMaxPath ? kReplyBufferTooSmall : kReplyOkWith + dir;
}

void TFileWorkerThread::NamedEntry(const std::string& Command) {
  const std::string name = Trim(StripQuotes(Arguments()));
  const bool folder = Command == "createdir" || Command == "removedir";
  if (name.empty()) {
    FReply = SyntaxError(folder ? kNeedDirectoryName : kNeedName);
    return;
  }
  const HomeFolder& home = Agent().Home();
  if (Command == "fileexists") {
    Attributes attributes;
    // A folder counts as no file, and so does a name whose attributes cannot be had: the reason is
    // not reported.
    bool file = home.getAttributes(name, attributes) == kOk && !attributes.directory;
    FReply = file ? kReplyFileExists : kReplyFileDoesNotExist;
    return;
  }
  Error e = kOk;
  const char* failure;
  if (Command == "createdir") {
    e = home.createDirectory(name);
    failure = kReplyCreateDirFailed;
  } else if (Command == "removedir") {
    e = home.removeDirectory(name);
    failure = kReplyRemoveDirFailed;
  } else {
    // Reached for whatever is none of the names above: a command added to ExecuteCommand needs its
    // own branch before this one, or it deletes.
    e = home.deleteFile(name);
    failure = kReplyDeleteFailed;
  }
  FReply = e == kOk ? kReplyOk : failure + ErrorText(e);
}

void TFileWorkerThread::CopyOrMove(bool Copy) {
  TTwoFileNames names;
  try {
    names = ParseTwoFileNames(Arguments());
  } catch (const EFileArgument& e) {
    FReply = SyntaxError(e.Message());
    return;
  }
  const HomeFolder& home = Agent().Home();
  if (Copy) {
    Error e = home.copyFile(names.Source, names.Target, names.Overwrite);
    FReply = e == kOk ? kReplyOk : kReplyCopyFailed + ErrorText(e);
  } else {
    Error e = home.moveFile(names.Source, names.Target, names.Overwrite);
    FReply = e == kOk ? kReplyOk : kReplyMoveFailed + ErrorText(e);
  }
}

void TFileWorkerThread::MMOpen() {
  const std::string name = LowerCaseWord(Word(3));
  if (name.empty()) {
    FReply = SyntaxError(kNeedAlias);
    return;
  }
  TFileLineSocket& connection = ConnectionAs<TFileLineSocket>();
  std::lock_guard opening(connection.OpenLock());
  if (connection.FindView(name)) {
    FReply = kReplyAliasAlreadyOpen;
    return;
  }
  // The alias comes from the agent's settings and is shared by the connections; the view made from
  // it belongs to this one.
  std::shared_ptr<TMemMapAlias> alias = Agent().FindMemMapAlias(name);
  if (!alias) {
    FReply = kReplyInvalidMemMapAlias;
    return;
  }
  auto view = std::make_shared<TMapViewOfFile>(alias, Agent().AllocationGranularity());
  // An empty text means success. After a failure the view is not attached, so its destructor
  // leaves the alias's user count alone.
  if (std::string failure = view->Attach(Agent().Home()); !failure.empty()) {
    FReply = failure;
    return;
  }
  connection.AddView(name, view);
  FReply = kReplyOkWith + std::string(alias->Settings.ReadOnly ? kAccessReadOnly : kAccessReadWrite);
}

void TFileWorkerThread::MMClose() {
  TFileLineSocket& connection = ConnectionAs<TFileLineSocket>();
  FReply = CloseEntry(
      Word(3), [&](const std::string& Name) { return connection.RemoveView(Name); },
      [](TMapViewOfFile& View) { View.Release(); });
}

// The offset and length words are parsed inside the view, under its lock, because "current" stands
// for the view's position. So an alias that is not open is reported before a syntax error, the
// reverse of ReadData.
void TFileWorkerThread::MMRead(bool Binary) {
  FReply = WithEntry(OpenView(), [&](TMapViewOfFile& View) { return View.Read(Word(4), Word(5), Binary); });
}

void TFileWorkerThread::MMWrite(bool Binary) {
  std::string rest = Arguments(), word;
  SplitFirst(rest, " ", word);
  FReply = WithEntry(OpenView(), [&](TMapViewOfFile& View) { return View.Write(word, rest, Binary); });
}

// ---- the agent -------------------------------------------------------------------------------------

std::shared_ptr<TMemMapAlias> TFileSocketThread::FindMemMapAlias(const std::string& Name) const {
  // Both sides are already in lower case, and of two aliases with one name the first in the
  // settings wins. No lock is taken, so the list must not change while requests run.
  for (const auto& alias : FMemMapAliases)
    if (alias->Settings.Name == Name) return alias;
  return nullptr;
}

void TFileSocketThread::Initialize() {
  auto settings = std::make_unique<TPelliwenFileIniFile>();
  TPelliwenFileIniFile& ini = *settings;
  // Missing media raise no system dialogs here: nothing to switch off.
  FGranularity = allocationGranularity();
  // The default folder beside the program comes as a path of this system: in Windows form it
  // carries the drive whose root holds it.
  std::string dir = ini.GetHomeDir();
  // Only the default is converted; a configured HomeDir is used as it was written.
  if (ini.ReadString(kGeneralSection, "HomeDir", "").empty()) dir = toWindows(dir);
  if (Error e = FHome.open(dir); e != kOk) {
    if (e == kInvalidDrive) throw EKvInitError("Configuration home folder needs drive designator");
    throw EKvInitError("Configuration home folder is not valid");
  }
  for (const TMemMapFileAlias& alias : ini.ReadMemMapFileAliases())
    FMemMapAliases.push_back(std::make_shared<TMemMapAlias>(alias));
  // Comes last, since ini refers to the object handed over here, and the workers need the home
  // folder and the aliases in place.
  InitializeAgent(std::move(settings), LineSocketClassOf<TFileLineSocket>(), WorkerThreadClassOf<TFileWorkerThread>());
}

void TFileSocketThread::Shutdown() {
  TSocketThread::Shutdown();
  // A view still alive holds its own pointer to its alias, so the alias lasts until that view is
  // gone.
  FMemMapAliases.clear();
}

}  // namespace pw
