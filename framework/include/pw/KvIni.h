// The settings file of a suite program and its agent aliases.
//
// Every program keeps its settings in "<program folder>/<program name>.INI"; a configuration
// program (its name is the service's name followed by "C") edits the file of its service. One
// class serves both: the services only read, the configuration programs read and write. Every
// read goes to the file as it is now; every write is one locked replacement of the file, and a
// list of aliases is replaced as a whole in one such write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "plat/ini.h"

namespace pw {

inline constexpr char kListenSection[] = "Listen";
inline constexpr char kBuffersSection[] = "Buffers";
inline constexpr std::size_t kMaxUnsentResultsDefault = 1 << 20;
inline constexpr char kNtServicesSection[] = "NT Services";
inline constexpr char kRs232Section[] = "RS232";
inline constexpr char kAgentAliasesSection[] = "Agent Aliases";
inline constexpr char kOdbcAliasesSection[] = "ODBC Aliases";
inline constexpr char kGeneralSection[] = "General";
inline constexpr char kMemMapFileAliasesSection[] = "Memory Mapped File Aliases";
inline constexpr char kMqAliasesSection[] = "Aliases";
inline constexpr char kReconnectSection[] = "Reconnect";

// The rejection message for an alias name (trimmed), or empty when it may be written: it must be
// a valid name, must not name a fixed section of the settings file, and must differ, ignoring case,
// from OtherNames, the names of the other aliases of the same file.
std::string AliasNameProblem(const std::string& Name, const std::vector<std::string>& OtherNames);

// Which build of the settings file the process is: the configuration programs say so at start-up.
enum class TSettingsBuild { Service, Configuration };
void SetSettingsBuild(TSettingsBuild Build);
// The settings file of a program file: beside it, named after it with the extension INI; the
// configuration build first drops one trailing "C" from the program name.
std::string SettingsFileNameFor(const std::string& ProgramFile, TSettingsBuild Build);

enum : uint8_t { ProtocolNetbios = 0, ProtocolTcpIp = 1, ProtocolSpxIpx = 2, ProtocolNone = 3 };

// One agent (or the communications server) and the transport and address it listens on.
struct TAgentAlias {
  std::string Name;
  std::string Description;
  uint8_t Protocol = ProtocolNone;
  std::string NetbiosName;
  std::string NetbiosLana;
  std::string TcpAddress;
  std::string TcpPort;
  std::string SpxNetwork;
  std::string SpxNode;
  std::string SpxSocket;
  bool operator==(const TAgentAlias&) const = default;
};
using TAgentAliasList = std::vector<TAgentAlias>;

// A new TCP/IP alias with this machine's addresses.
TAgentAlias LocalAgentAlias();

class TPelliwenIniFile {
 public:
  // The running program's settings file, for the build the process has declared.
  TPelliwenIniFile();
  explicit TPelliwenIniFile(std::filesystem::path FileName);
  virtual ~TPelliwenIniFile() = default;
  TPelliwenIniFile(const TPelliwenIniFile&) = delete;
  TPelliwenIniFile& operator=(const TPelliwenIniFile&) = delete;

  const std::filesystem::path& FileName() const { return FFileName; }

  // The defaults of this program (set by SetDefaults).
  uint8_t AgentKind() const;
  std::string NetbiosListenNameDefault() const;
  std::string TcpListenPortDefault() const;
  std::string SpxListenPortDefault() const;

  std::string GetNetbiosListenName() const;
  std::string GetTcpListenPort() const;
  std::string GetSpxListenPort() const;
  int GetMaxCommandSize() const;
  int GetMaxResultSize() const;
  // How many bytes of replies may wait unsent for one client before the agent stops reading its
  // requests (until they have gone out); a value that is no positive number gives the default.
  std::size_t GetMaxUnsentResults() const;
  int GetServiceNumber() const;
  void SetNetbiosListenName(const std::string& Value);
  void SetTcpListenPort(const std::string& Value);
  void SetSpxListenPort(const std::string& Value);
  void SetMaxCommandSize(int Value);
  void SetMaxResultSize(int Value);

  int GetComPort() const;
  int GetBaudRate() const;
  int GetDataBits() const;
  std::string GetParity() const;
  int GetStopBits() const;
  int GetRs232Timeout() const;
  void SetComPort(int Value);
  void SetBaudRate(int Value);
  void SetDataBits(int Value);
  void SetParity(const std::string& Value);
  void SetStopBits(int Value);
  void SetRs232Timeout(int Value);

  // The aliases of [Agent Aliases] in file order, or DefaultAgentAliases when it has none.
  TAgentAliasList ReadAgentAliases() const;
  // Replaces the whole list; refuses (before writing anything) names that AliasNameProblem refuses.
  void WriteAgentAliases(const TAgentAliasList& Aliases);
  void EraseAgentAliases();
  virtual TAgentAliasList DefaultAgentAliases() const;

  // Plain access to the file: strings as stored, integers in decimal (a value that is not an
  // integer reads as the default).
  std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const;
  int ReadInteger(const std::string& Section, const std::string& Key, int Default) const;
  std::vector<std::string> ReadSection(const std::string& Section) const;
  void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Key, int Value);

  // True for files that hold credentials: they are created, and kept, readable by their owner only
  // (the configuration program gives them to the account of the service that reads them).
  virtual bool HoldsCredentials() const { return false; }

 protected:
  // Sets the default fields; a subclass calls the base first. Runs once, through the virtual
  // slot, before the first use of a default.
  virtual void SetDefaults();
  // What a program's SetDefaults adds to the base's: its NetBIOS listen name (the product prefix
  // followed by NetbiosWord), its TCP and SPX listen port and its kind.
  void SetListenDefaults(const std::string& NetbiosWord, const std::string& Port, uint8_t Kind);
  std::string FNetbiosListenNameDefault;
  std::string FTcpListenPortDefault;
  std::string FSpxListenPortDefault;
  int FComPortDefault = 0;
  int FBaudRateDefault = 0;
  int FDataBitsDefault = 0;
  std::string FParityDefault;
  int FStopBitsDefault = 0;
  int FTimeoutDefault = 0;
  int FBufferSizeDefault = 0;
  uint8_t FAgentKind = 0;

  // The alias-list pattern: section [List] holds name=description per alias, and each alias has
  // a section of its own, named after it, with its other keys.
  struct TListedAlias {
    std::string Name;
    std::string Description;
  };
  struct TAliasEntry {
    std::string Name;
    std::string Description;
    std::vector<std::pair<std::string, std::string>> Keys;  // written in this order
  };
  plat::IniDocument Snapshot() const;
  static std::vector<TListedAlias> ListedAliases(const plat::IniDocument& Doc, const std::string& List);
  static std::string StringValue(const plat::IniDocument& Doc, const std::string& Section, const std::string& Key,
                                 const std::string& Default);
  static int IntegerValue(const plat::IniDocument& Doc, const std::string& Section, const std::string& Key,
                          int Default);
  static bool BoolValue(const plat::IniDocument& Doc, const std::string& Section, const std::string& Key, bool Default);
  // Erases the old list and writes the new one, in one replacement of the file.
  void WriteAliasList(const std::string& List, const std::vector<TAliasEntry>& Entries);
  void EraseAliasList(const std::string& List);

 private:
  void EnsureDefaults() const;
  plat::IniFile File() const;
  void Update(const std::function<void(plat::IniDocument&)>& Change);

  std::filesystem::path FFileName;
  mutable std::once_flag FDefaultsOnce;
};

}  // namespace pw
