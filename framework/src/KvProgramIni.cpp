/*
 * Keeps the settings of the communications server and several agents in ini files, and turns
 * stored alias lists into objects and back. Each SetDefaults lets the base class act first and
 * then passes on the program's own listening word, port and kind. The alias readers take one
 * snapshot, get the listed names from it and look up each alias's remaining values under its name.
 * The writers build entries with the same keys and hand the whole list to WriteAliasList. ODBC
 * user names and passwords go through ScrambleText in both directions, so reading and writing need
 * the same key.
 */
#include "pw/KvProgramIni.h"

#include <unistd.h>

#include "pw/KvErrors.h"
#include "pw/KvScramble.h"
#include "pw/KvTrace.h"

namespace pw {

// --- TMemMapFileAlias ------------------------------------------------------------------------------

TMemMapFileAlias::TMemMapFileAlias(const TMemMapFileAlias& Other)
    : Name(Other.Name),
      Description(Other.Description),
      FileName(Other.FileName),
      FileSize(Other.FileSize),
      MapAll(Other.MapAll),
      ReadOnly(Other.ReadOnly),
      MemoryFile(Other.MemoryFile) {}

// Copies the settings but, like the copy constructor, leaves both handles out: the destructor
// closes them, so two objects holding one descriptor would close it twice. The target keeps the
// handles it already has.
TMemMapFileAlias& TMemMapFileAlias::operator=(const TMemMapFileAlias& Other) {
  Name = Other.Name;
  Description = Other.Description;
  FileName = Other.FileName;
  FileSize = Other.FileSize;
  MapAll = Other.MapAll;
  ReadOnly = Other.ReadOnly;
  MemoryFile = Other.MemoryFile;
  return *this;
}

TMemMapFileAlias::~TMemMapFileAlias() {
  // A negative handle means that none is open; 0 is a valid descriptor and is closed too.
  if (MappingHandle >= 0) ::close(MappingHandle);
  if (FileHandle >= 0) ::close(FileHandle);
}

// Compares settings only, so an alias with an open file equals one that has the same settings and
// no open file.
bool TMemMapFileAlias::operator==(const TMemMapFileAlias& Other) const {
  return Name == Other.Name && Description == Other.Description && FileName == Other.FileName &&
         FileSize == Other.FileSize && MapAll == Other.MapAll && ReadOnly == Other.ReadOnly &&
         MemoryFile == Other.MemoryFile;
}

// --- communications server -------------------------------------------------------------------------

void TPelliwenComIniFile::SetDefaults() {
  Trace(530);
  TPelliwenIniFile::SetDefaults();
  SetListenDefaults("ComSrv", "25250", AgentKindComServer);
}

int TPelliwenComIniFile::GetReconnectTimeout() const {
  Trace(532);
  // A missing entry gives 0, which is handed on as it is, unlike in GetIdleTimeout.
  return ReadInteger(kReconnectSection, "Timeout", 0);
}

void TPelliwenComIniFile::SetReconnectTimeout(int Minutes) {
  Trace(533);
  WriteInteger(kReconnectSection, "Timeout", Minutes);
}

int TPelliwenComIniFile::GetIdleTimeout() const {
  int seconds = ReadInteger(kListenSection, "IdleTimeout", 0);
  // Zero and negative entries count as missing: 0 or -5 gives kIdleTimeoutDefault, while 30 gives
  // 30 seconds.
  return seconds > 0 ? seconds : kIdleTimeoutDefault;
}

TAgentAliasList TPelliwenComIniFile::DefaultAgentAliases() const {
  Trace(531);
  struct Agent {
    const char* Name;
    std::string Description;
    const char* NetbiosWord;
    const char* Port;
  };
  // Apart from the TOLVEX row, ports and NetBIOS words repeat what the agents' SetDefaults pass to
  // SetListenDefaults, for example "Echo" with 25251. A change in one place needs the same change
  // in the other, or the default alias no longer matches the agent's default settings.
  const Agent agents[] = {
      {"ECHO", "EchoAgent", "Echo", "25251"},
      {"ODBC", "OdbcAgent", "Odbc", "25252"},
      {"PRINT", "PrintAgent", "Print", "25253"},
      {"FILE", "FileAgent", "File", "25254"},
      {"MQ", "MqAgent", "Mq", "25256"},
      {"MTS", "MtsAgent", "Mts", "25257"},
      {"TOLVEX",
       std::string("Tolvex Control  -  Use this") + " " + "alias to connect to the Tolvex ActiveX control in your" +
           " " + "Marrowin and Quillet applications.",
       "Tolvex", "25350"},
  };
  TAgentAliasList aliases;
  for (const Agent& agent : agents) {
    // The LANA and the host address are looked up anew in each pass; a failed lookup does not
    // shorten the list.
    TAgentAlias a = LocalAgentAlias();
    a.Name = agent.Name;
    a.Description = ProductDisplayName + " " + agent.Description;
    a.NetbiosName = ProductNamePrefix + agent.NetbiosWord;
    a.TcpPort = agent.Port;
    // One number serves both transports: ECHO gets TCP port 25251 and SPX socket 25251.
    a.SpxSocket = agent.Port;
    aliases.push_back(std::move(a));
  }
  return aliases;
}

// --- agents without sections of their own -----------------------------------------------------------

void TPelliwenEchoIniFile::SetDefaults() {
  Trace(534);
  TPelliwenIniFile::SetDefaults();
  SetListenDefaults("Echo", "25251", AgentKindEcho);
}

void TPelliwenPrinterIniFile::SetDefaults() {
  Trace(539);
  TPelliwenIniFile::SetDefaults();
  SetListenDefaults("Print", "25253", AgentKindPrinter);
}

std::string TPelliwenPrinterIniFile::GetSpoolDir() const {
  Trace(552);
  // An empty entry counts as none: the directory is then "Spool" beside the settings file, so
  // /srv/kv/a.ini gives /srv/kv/Spool. The fallback is worked out on each call and not stored.
  std::string dir = ReadString(kGeneralSection, "SpoolDir", "");
  if (!dir.empty()) return dir;
  return (FileName().parent_path() / "Spool").string();
}

void TPelliwenPrinterIniFile::SetSpoolDir(const std::string& Dir) {
  Trace(553);
  WriteString(kGeneralSection, "SpoolDir", Dir);
}

void TPelliwenMtsIniFile::SetDefaults() {
  Trace(550);
  TPelliwenIniFile::SetDefaults();
  SetListenDefaults("Mts", "25257", AgentKindMts);
}

// --- ODBC agent -------------------------------------------------------------------------------------

void TPelliwenOdbcIniFile::SetDefaults() {
  Trace(535);
  TPelliwenIniFile::SetDefaults();
  SetListenDefaults("Odbc", "25252", AgentKindOdbc);
}

TOdbcAliasList TPelliwenOdbcIniFile::ReadOdbcAliases() const {
  Trace(536);
  plat::IniDocument doc = Snapshot();
  std::vector<TListedAlias> listed = ListedAliases(doc, kOdbcAliasesSection);
  // With nothing listed the caller gets one sample alias. This return comes before ScrambleKey, so
  // an unusable key file does not matter here.
  if (listed.empty()) return {{"Pubs", "The Pubs database is used in several examples.", "Pelliwen Pubs", "", ""}};
  std::string key = ScrambleKey();
  TOdbcAliasList aliases;
  for (TListedAlias& entry : listed) {
    TOdbcAlias a;
    // The name moves out of entry, so the lookups below have to use a.Name.
    a.Name = std::move(entry.Name);
    a.Description = std::move(entry.Description);
    a.DSN = StringValue(doc, a.Name, "DSN", "");
    a.UserId = ScrambleText(StringValue(doc, a.Name, "UserId", ""), key);
    a.Password = ScrambleText(StringValue(doc, a.Name, "Password", ""), key);
    aliases.push_back(std::move(a));
  }
  return aliases;
}

void TPelliwenOdbcIniFile::WriteOdbcAliases(const TOdbcAliasList& Aliases) {
  Trace(537);
  // Fetched before anything is written: if the key file is invalid, the exception leaves the
  // stored aliases as they were.
  std::string key = ScrambleKey();
  std::vector<TAliasEntry> entries;
  for (const TOdbcAlias& a : Aliases) {
    entries.push_back(
        {a.Name,
         a.Description,
         {{"DSN", a.DSN}, {"UserId", ScrambleText(a.UserId, key)}, {"Password", ScrambleText(a.Password, key)}}});
  }
  WriteAliasList(kOdbcAliasesSection, entries);
}

void TPelliwenOdbcIniFile::EraseOdbcAliases() {
  Trace(538);
  // Once no alias is listed, ReadOdbcAliases gives its sample alias again.
  EraseAliasList(kOdbcAliasesSection);
}

// --- file agent -------------------------------------------------------------------------------------

void TPelliwenFileIniFile::SetDefaults() {
  Trace(540);
  TPelliwenIniFile::SetDefaults();
  SetListenDefaults("File", "25254", AgentKindFile);
}

std::string TPelliwenFileIniFile::GetHomeDir() const {
  Trace(541);
  // Falls back in the same way as GetSpoolDir, here to "Home" beside the settings file.
  std::string dir = ReadString(kGeneralSection, "HomeDir", "");
  if (!dir.empty()) return dir;
  return (FileName().parent_path() / "Home").string();
}

void TPelliwenFileIniFile::SetHomeDir(const std::string& Dir) {
  Trace(542);
  WriteString(kGeneralSection, "HomeDir", Dir);
}

TMemMapFileAliasList TPelliwenFileIniFile::ReadMemMapFileAliases() const {
  Trace(543);
  plat::IniDocument doc = Snapshot();
  TMemMapFileAliasList aliases;
  for (TListedAlias& entry : ListedAliases(doc, kMemMapFileAliasesSection)) {
    // The element is filled in place; the reference is used only within this pass, since growing
    // the list may invalidate it.
    TMemMapFileAlias& a = aliases.emplace_back();
    a.Name = std::move(entry.Name);
    a.Description = std::move(entry.Description);
    a.FileName = StringValue(doc, a.Name, "FileName", "");
    a.FileSize = IntegerValue(doc, a.Name, "FileSize", 0);
    a.MapAll = BoolValue(doc, a.Name, "MapAll", false);
    // A missing entry means read-only, so write access needs an explicit entry; the other two
    // flags default to false.
    a.ReadOnly = BoolValue(doc, a.Name, "ReadOnly", true);
    a.MemoryFile = BoolValue(doc, a.Name, "MemoryFile", false);
  }
  return aliases;
}

void TPelliwenFileIniFile::WriteMemMapFileAliases(const TMemMapFileAliasList& Aliases) {
  Trace(544);
  std::vector<TAliasEntry> entries;
  for (const TMemMapFileAlias& a : Aliases) {
    // The keys must match those that ReadMemMapFileAliases looks up: a differing key would yield
    // the default there, so a ReadOnly of false would come back as true. The handles are not
    // stored.
    entries.push_back({a.Name,
                       a.Description,
                       {{"FileName", a.FileName},
                        {"FileSize", std::to_string(a.FileSize)},
                        {"MapAll", a.MapAll ? "1" : "0"},
                        {"ReadOnly", a.ReadOnly ? "1" : "0"},
                        {"MemoryFile", a.MemoryFile ? "1" : "0"}}});
  }
  WriteAliasList(kMemMapFileAliasesSection, entries);
}

void TPelliwenFileIniFile::EraseMemMapFileAliases() {
  Trace(545);
  EraseAliasList(kMemMapFileAliasesSection);
}

// --- message-queue agent ----------------------------------------------------------------------------

void TPelliwenMqIniFile::SetDefaults() {
  Trace(546);
  TPelliwenIniFile::SetDefaults();
  SetListenDefaults("Mq", "25256", AgentKindMq);
}

TMqAliasList TPelliwenMqIniFile::ReadMqAliases() const {
  Trace(547);
  plat::IniDocument doc = Snapshot();
  TMqAliasList aliases;
  // There is no sample alias here, unlike in the ODBC reader: nothing listed gives an empty list.
  for (TListedAlias& entry : ListedAliases(doc, kMqAliasesSection)) {
    TMqAlias a;
    a.Name = std::move(entry.Name);
    a.Description = std::move(entry.Description);
    a.ComputerName = StringValue(doc, a.Name, "ComputerName", "");
    a.QueueName = StringValue(doc, a.Name, "QueueName", "");
    a.Transactional = BoolValue(doc, a.Name, "Transactional", false);
    aliases.push_back(std::move(a));
  }
  return aliases;
}

void TPelliwenMqIniFile::WriteMqAliases(const TMqAliasList& Aliases) {
  Trace(548);
  std::vector<TAliasEntry> entries;
  for (const TMqAlias& a : Aliases) {
    // The flag is written in both states, so a stored false does not depend on the reader's
    // default.
    entries.push_back({a.Name,
                       a.Description,
                       {{"ComputerName", a.ComputerName},
                        {"QueueName", a.QueueName},
                        {"Transactional", a.Transactional ? "1" : "0"}}});
  }
  WriteAliasList(kMqAliasesSection, entries);
}

void TPelliwenMqIniFile::EraseMqAliases() {
  Trace(549);
  EraseAliasList(kMqAliasesSection);
}

}  // namespace pw
