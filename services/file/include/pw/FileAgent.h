// The file agent: clients open files of the agent's home folder under aliases of their own, read
// and write them by offset as text or as "<UUE><n>" binary text, read them line by line, append
// lines, copy, move, rename, delete, test and create files and folders, and share the
// memory-mapped aliases that the settings configure.
//
// Names. Every file name a client sends resolves beneath the home folder (plat/fs/home.h): an
// absolute name, a drive designator, a ".." that climbs out, a device name such as CON and a link
// that leads out are refused as invalid names. The home folder is held open; the process's
// current folder is never changed.
//
// Concurrency. Ten workers may run requests of one connection at once. A request on an open file
// holds the file's lock from its look-up to the end of its transfer, so the requests on one file
// of one connection run one after the other; between connections, shared files are guarded by
// byte-range locks around every transfer (a transfer that counts from the end of the file locks
// everything from there on, so that no other connection can append meanwhile and lines written at
// once never mix); exclusive files need none. A memory-mapped view has a lock of its own; views of
// one alias share its memory without further locking. A close waits until the requests that hold
// the file or view have finished; a connection's files and views close when its last request has
// ended.
//
// Replies. The agent's own are in pw/FileReplies.h; the requests below return them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "plat/fs/home.h"
#include "plat/fs/mapping.h"
#include "plat/fs/winfile.h"
#include "pw/AgentThrd.h"
#include "pw/FileArgs.h"
#include "pw/KvProgramIni.h"

namespace pw {

// Limits of the requests.
inline constexpr int kMaxReadLength = 30000;               // read, mmread
inline constexpr int kMaxBinaryReadLength = 22500;         // bread, mmbread
inline constexpr std::size_t kMaxBinaryWrite = 24576;      // decoded bytes of bwrite
inline constexpr std::size_t kMaxViewBinaryWrite = 32768;  // decoded bytes of mmbwrite
inline constexpr std::uint64_t kReadLnRange = 32768;       // what one readln reads at most
inline constexpr std::size_t kReadLnPiece = 2000;          // what one readln answers at most

// The text of an error number as the replies show it (the system message, see LastErrorText).
std::string ErrorText(plat::fs::Error Code);
// Logs the text of an error number under Where.
void LogError(plat::fs::Error Code, std::string_view Where);

// The text of bytes read by read and mmread: the bytes before the first zero byte, ended before a
// Ctrl-Z among them. CtrlZ receives the Ctrl-Z's index, or npos when the text holds none.
std::string_view ReadText(std::string_view Bytes, std::size_t& CtrlZ);

// The answer of bread and mmbread: success with the text form of the bytes read, built in place.
std::string BinaryReadReply(std::string_view Bytes);

// One open file of one connection.
class TFileAlias {
 public:
  TFileAlias(std::string Name, std::string FileName, bool ReadOnly, bool Shared);
  // Closes the file (a failure is logged under "FileAlias.Destroy").
  ~TFileAlias();
  TFileAlias(const TFileAlias&) = delete;
  TFileAlias& operator=(const TFileAlias&) = delete;

  const std::string& Name() const { return FName; }

  // Opens the file beneath Home: read-only opens an existing file; read/write opens or creates it,
  // and Create empties it. A shared file lets other opens read and write it.
  plat::fs::Error Open(const plat::fs::HomeFolder& Home, bool Create);

  // The file's lock: every operation below runs with it held.
  std::mutex& Lock() { return FLock; }
  // True once closed; a request that got the file before a close answers as if it were not open.
  bool Closed() const { return FClosed; }
  void Close();

  // The requests. Each returns its reply (code and text).
  // read (text) and bread (binary) of up to Length bytes.
  std::string Read(const TFileOffset& Offset, int Length, bool Binary);
  // The next line from the position, or the next piece of a line that did not fit one reply. One
  // call reads at most kReadLnRange bytes; a line that goes on past them, or that is longer than
  // kReadLnPiece characters once escaped, comes in pieces answered kReplyLinePiece, the last piece
  // of the line kReplyOkWith.
  std::string ReadLn();
  std::string Write(const TFileOffset& Offset, std::string_view Bytes);
  // Every request but readln forgets the rest of a line kept for the next readln.
  void ClearRest();

 private:
  // Positions the file and, for a shared file, locks the range of the transfer. "" when done,
  // else the failure reply (nothing is left locked then).
  std::string LockRange(const TFileOffset& Offset, std::uint64_t Length, std::uint64_t& Position);
  // Releases the locked range; a failure is logged unless Quiet.
  void Unlock(bool Quiet = false);
  // The reply for the (escaped) text of a line; Continues tells that the line goes on in the file.
  std::string AnswerLine(std::string Text, bool Continues);

  const std::string FName;
  const std::string FFileName;
  const bool FReadOnly;
  const bool FShared;
  std::mutex FLock;
  plat::fs::WinFile FFile;
  bool FClosed = false;
  bool FLocked = false;
  std::uint64_t FLockStart = 0;
  std::uint64_t FLockLength = 0;
  std::string FRest;
  bool FRestContinues = false;
};

// One configured memory-mapped alias and, while connections use it, its file and mapping.
class TMemMapAlias {
 public:
  // The settings; the name is lower-cased.
  explicit TMemMapAlias(const TMemMapFileAlias& Alias);

  // The settings, and the user count and size mapped, guarded by Settings.Lock together with the
  // file and the mapping.
  TMemMapFileAlias Settings;
  plat::fs::WinFile File;
  plat::fs::FileMapping Mapping;
};

// One connection's use of one memory-mapped alias.
class TMapViewOfFile {
 public:
  TMapViewOfFile(std::shared_ptr<TMemMapAlias> Alias, std::uint32_t Granularity);
  ~TMapViewOfFile();
  TMapViewOfFile(const TMapViewOfFile&) = delete;
  TMapViewOfFile& operator=(const TMapViewOfFile&) = delete;

  // Becomes a user of the alias; the first user opens the file (unless the alias is memory only)
  // and makes the mapping. "" when done, else the failure reply (and no use is kept).
  std::string Attach(const plat::fs::HomeFolder& Home);
  // Unmaps the view and gives up the use; the last user closes the mapping and the file.
  void Release();

  // The view's lock: Read and Write run with it held.
  std::mutex& Lock() { return FLock; }
  // True once released; a request that got the view before an mmclose answers as if it were not
  // open.
  bool Closed() const { return !FAttached; }

  // mmread (text) and mmbread (binary): the words of the offset and the length.
  std::string Read(std::string_view OffsetWord, std::string_view LengthWord, bool Binary);
  // mmwrite (Data as given) and mmbwrite (Data in the "<UUE><n>" form).
  std::string Write(std::string_view OffsetWord, std::string_view Data, bool Binary);

 private:
  // Maps the window that holds Offset to Offset + Length, shortening Length at the end of the
  // mapping. "" when mapped, kReplyEndOfFile for an offset at or past the end, or
  // kReplyMapViewFailed with the error.
  std::string MapViewWindow(std::int64_t Offset, std::int64_t& Length);

  std::shared_ptr<TMemMapAlias> FAlias;
  const std::uint32_t FGranularity;
  std::mutex FLock;
  plat::fs::MappedView FView;
  std::int64_t FPosition = 0;
  bool FAttached = false;
};

// One client connection: its open files and its memory-mapped views, by lower-cased alias. Every
// look-up and change of the lists is one indivisible step.
class TFileLineSocket : public TAgentLineSocket {
 public:
  // Closes every open file, then every view.
  ~TFileLineSocket() override;

  std::shared_ptr<TFileAlias> FindFile(const std::string& Name) const;
  // False when the connection has a file of that alias already.
  bool AddFile(const std::shared_ptr<TFileAlias>& File);
  std::shared_ptr<TFileAlias> RemoveFile(const std::string& Name);

  std::shared_ptr<TMapViewOfFile> FindView(const std::string& Name) const;
  bool AddView(const std::string& Name, const std::shared_ptr<TMapViewOfFile>& View);
  std::shared_ptr<TMapViewOfFile> RemoveView(const std::string& Name);

  // Held by open, create and mmopen from their check that the alias is free until the file or
  // view is in the list, so that two opens of one alias never both open (and a create never
  // empties a file for an alias that is taken).
  std::mutex& OpenLock() { return FOpenLock; }

 private:
  std::mutex FOpenLock;
  mutable std::mutex FLock;
  std::map<std::string, std::shared_ptr<TFileAlias>> FFiles;
  std::map<std::string, std::shared_ptr<TMapViewOfFile>> FViews;
};

class TFileSocketThread;

class TFileWorkerThread : public TWorkerThread {
 public:
  using TWorkerThread::TWorkerThread;

 protected:
  void ExecuteCommand() override;

 private:
  TFileSocketThread& Agent() const;
  void OpenFile(bool Create);
  void CloseFile();
  // The open file and the view that Word(2) names, or null.
  std::shared_ptr<TFileAlias> OpenAlias();
  std::shared_ptr<TMapViewOfFile> OpenView();
  void ReadData(bool Binary);
  void ReadLn();
  void WriteData(const std::string& Command);
  void HomeDir();
  void NamedEntry(const std::string& Command);
  void CopyOrMove(bool Copy);
  void MMOpen();
  void MMClose();
  void MMRead(bool Binary);
  void MMWrite(bool Binary);
};

class TFileSocketThread : public TSocketThread {
 public:
  using TSocketThread::TSocketThread;

  // Valid from Initialize until the end of Shutdown.
  const plat::fs::HomeFolder& Home() const { return FHome; }
  std::uint32_t AllocationGranularity() const { return FGranularity; }
  // The memory-mapped alias of a lower-cased name, or null.
  std::shared_ptr<TMemMapAlias> FindMemMapAlias(const std::string& Name) const;

 protected:
  // Settings, the home folder (raises "Configuration home folder needs drive designator" or
  // "Configuration home folder is not valid"), the memory-mapped aliases, then the framework.
  void Initialize() override;
  void Shutdown() override;

 private:
  plat::fs::HomeFolder FHome;
  std::uint32_t FGranularity = 0;
  std::vector<std::shared_ptr<TMemMapAlias>> FMemMapAliases;
};

}  // namespace pw
