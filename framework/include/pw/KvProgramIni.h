// The settings classes of the seven service programs and the alias records of the ODBC, file and
// message-queue agents.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "pw/KvIni.h"

namespace pw {

// Agent kinds (AgentKind); kind 16 refuses scripts.
enum : uint8_t {
  AgentKindComServer = 0,
  AgentKindOdbc = 1,
  AgentKindPrinter = 2,
  AgentKindFile = 7,
  AgentKindMq = 10,
  AgentKindMts = 11,
  AgentKindEcho = 16,
};

struct TOdbcAlias {
  std::string Name;
  std::string Description;
  std::string DSN;
  std::string UserId;    // clear text in memory, scrambled in the file
  std::string Password;  // clear text in memory, scrambled in the file
  bool operator==(const TOdbcAlias&) const = default;
};
using TOdbcAliasList = std::vector<TOdbcAlias>;

struct TMqAlias {
  std::string Name;
  std::string Description;
  std::string ComputerName;
  std::string QueueName;
  bool Transactional = false;
  bool operator==(const TMqAlias&) const = default;
};
using TMqAliasList = std::vector<TMqAlias>;

// A memory-mapped file alias: the settings, and the state the file agent keeps while connections
// use it. A copy carries the settings only and starts unused, so a list whose records are in use
// must not grow (growing copies them).
class TMemMapFileAlias {
 public:
  std::string Name;
  std::string Description;
  std::string FileName;
  int32_t FileSize = 0;  // 0: the file's own size
  bool MapAll = false;
  bool ReadOnly = true;
  bool MemoryFile = false;  // backed by memory, not by the file

  // Run-time state of the file agent, guarded by Lock.
  std::mutex Lock;
  int FileHandle = -1;     // descriptor of the open file, -1 while unused
  int MappingHandle = -1;  // descriptor of the mapping object, -1 while none
  int64_t MappedSize = 0;
  int UserCount = 0;

  TMemMapFileAlias() = default;
  TMemMapFileAlias(const TMemMapFileAlias& Other);
  TMemMapFileAlias& operator=(const TMemMapFileAlias& Other);
  // Closes the handles that are still set; errors of the close are ignored.
  ~TMemMapFileAlias();
  // Equal settings.
  bool operator==(const TMemMapFileAlias& Other) const;
};
using TMemMapFileAliasList = std::vector<TMemMapFileAlias>;

// How long the communications server keeps a connection that has not sent a line, in seconds.
inline constexpr int kIdleTimeoutDefault = 60;

class TPelliwenComIniFile : public TPelliwenIniFile {
 public:
  using TPelliwenIniFile::TPelliwenIniFile;
  // Minutes that the agents of a lost connection are kept (0 when missing).
  int GetReconnectTimeout() const;
  void SetReconnectTimeout(int Minutes);
  // Seconds that a connection may stay without sending a line before it is closed: IdleTimeout
  // of section Listen, 60 when missing or not above 0.
  int GetIdleTimeout() const;
  TAgentAliasList DefaultAgentAliases() const override;

 protected:
  void SetDefaults() override;
};

class TPelliwenEchoIniFile : public TPelliwenIniFile {
 public:
  using TPelliwenIniFile::TPelliwenIniFile;

 protected:
  void SetDefaults() override;
};

class TPelliwenOdbcIniFile : public TPelliwenIniFile {
 public:
  using TPelliwenIniFile::TPelliwenIniFile;
  // The aliases of [ODBC Aliases] with their credentials in clear, or the built-in alias Pubs.
  TOdbcAliasList ReadOdbcAliases() const;
  void WriteOdbcAliases(const TOdbcAliasList& Aliases);
  void EraseOdbcAliases();

 protected:
  void SetDefaults() override;
  bool HoldsCredentials() const override { return true; }
};

class TPelliwenPrinterIniFile : public TPelliwenIniFile {
 public:
  using TPelliwenIniFile::TPelliwenIniFile;
  // The only folder that output files of print jobs go to ([General] SpoolDir), or the "Spool"
  // folder beside the settings file when it is missing or empty.
  std::string GetSpoolDir() const;
  void SetSpoolDir(const std::string& Dir);

 protected:
  void SetDefaults() override;
};

class TPelliwenFileIniFile : public TPelliwenIniFile {
 public:
  using TPelliwenIniFile::TPelliwenIniFile;
  // HomeDir, or the "Home" folder beside the settings file when it is missing or empty.
  std::string GetHomeDir() const;
  void SetHomeDir(const std::string& Dir);
  TMemMapFileAliasList ReadMemMapFileAliases() const;
  void WriteMemMapFileAliases(const TMemMapFileAliasList& Aliases);
  void EraseMemMapFileAliases();

 protected:
  void SetDefaults() override;
};

class TPelliwenMqIniFile : public TPelliwenIniFile {
 public:
  using TPelliwenIniFile::TPelliwenIniFile;
  TMqAliasList ReadMqAliases() const;
  void WriteMqAliases(const TMqAliasList& Aliases);
  void EraseMqAliases();

 protected:
  void SetDefaults() override;
};

class TPelliwenMtsIniFile : public TPelliwenIniFile {
 public:
  using TPelliwenIniFile::TPelliwenIniFile;

 protected:
  void SetDefaults() override;
};

}  // namespace pw
