/*
 * Keeps the program's settings in an INI file that lies beside the program and is named after it.
 * Getters read a snapshot of the file and fall back to defaults, which are filled once on first
 * use; setters go through Update, which applies a change to the document and turns file errors
 * into Exception. An alias list is one section of names and descriptions plus a section per alias,
 * called like the alias. Alias names therefore share one name space with the program's own
 * sections, which AliasNameProblem and EraseList protect.
 */
#include "pw/KvIni.h"

#include <atomic>
#include <system_error>

#include "plat/program.h"
#include "pw/Exception.h"
#include "pw/KvErrors.h"
#include "pw/KvFunc.h"
#include "pw/KvTrace.h"
#include "pw/Strings.h"

namespace pw {

namespace {

// Read by the constructor that takes no file name; objects that already exist keep the file they
// were built with.
std::atomic<TSettingsBuild> gBuild{TSettingsBuild::Service};

// Sections the program itself uses; an alias called like one would overwrite it.
const char* const kFixedSections[] = {
    kListenSection,      kBuffersSection, kNtServicesSection,        kRs232Section,     kAgentAliasesSection,
    kOdbcAliasesSection, kGeneralSection, kMemMapFileAliasesSection, kMqAliasesSection, kReconnectSection,
};
// The lists whose alias names share the file's section names.
const char* const kListSections[] = {kAgentAliasesSection, kOdbcAliasesSection, kMemMapFileAliasesSection,
                                     kMqAliasesSection};

bool IsFixedSection(const std::string& Name) {
  for (const char* s : kFixedSections) {
    if (plat::iniNamesEqual(Name, s)) return true;
  }
  return false;
}

bool Contains(const std::vector<std::string>& Names, const std::string& Name) {
  for (const std::string& n : Names) {
    if (plat::iniNamesEqual(n, Name)) return true;
  }
  return false;
}

// The alias names of every list of the file except List.
std::vector<std::string> NamesOfOtherLists(const plat::IniDocument& Doc, const std::string& List) {
  std::vector<std::string> names;
  for (const char* other : kListSections) {
    // List itself is left out because its names are about to be replaced or erased and must not
    // count as taken by others.
    if (plat::iniNamesEqual(other, List)) continue;
    for (std::string& key : Doc.keys(other)) names.push_back(std::move(key));
  }
  return names;
}

// Erases the sections of the aliases named in [List], then [List]; a section that belongs to the
// program or to another list is never taken along, whatever the file says.
void EraseList(plat::IniDocument& Doc, const std::string& List) {
  std::vector<std::string> others = NamesOfOtherLists(Doc, List);
  for (const std::string& name : Doc.keys(List)) {
    // A name listed in both the agent and the ODBC list, for instance, keeps its section here,
    // since the other list still refers to it.
    if (!IsFixedSection(name) && !Contains(others, name)) Doc.removeSection(name);
  }
  // Comes last, because the keys of this section are the names the loop works through.
  Doc.removeSection(List);
}

const char* ProtocolText(uint8_t Protocol) {
  switch (Protocol) {
    case ProtocolNetbios:
      return "NetBIOS";
    case ProtocolTcpIp:
      return "TCP/IP";
    case ProtocolSpxIpx:
      return "SPX/IPX";
    default:
      // ProtocolFromText reads the empty text back as ProtocolNone.
      return "";
  }
}

// Relies on iniNamesEqual ignoring case: ProtocolText writes "NetBIOS", while the comparison here
// is with "NETBIOS".
uint8_t ProtocolFromText(const std::string& Text) {
  if (plat::iniNamesEqual(Text, "NETBIOS")) return ProtocolNetbios;
  if (plat::iniNamesEqual(Text, "TCP/IP")) return ProtocolTcpIp;
  if (plat::iniNamesEqual(Text, "SPX/IPX")) return ProtocolSpxIpx;
  return ProtocolNone;
}

}  // namespace

// Returns the message for the first rule the name breaks, or an empty string for a good name. It
// judges the trimmed name, so a caller that stores the name untrimmed has to test for outer blanks
// itself, as WriteAliasList does.
std::string AliasNameProblem(const std::string& Name, const std::vector<std::string>& OtherNames) {
  std::string s = Trim(Name);
  if (s.empty()) return "Alias name is required.";
  if (s.find_first_of(" .") != std::string::npos) return "No spaces or periods allowed in alias name.";
  bool control = false;
  // The unsigned type matters: as signed char, bytes from 0x80 up would be negative, fall below 32
  // and be refused as control characters.
  for (unsigned char c : s) control = control || c < 32 || c == 127;
  // The name serves both as a key and as a section header, so "=" would end the key early,
  // brackets would disturb the header and a leading ";" would make the line a comment.
  if (control || s.find_first_of("=[]") != std::string::npos || s.front() == ';')
    return "No =, [, ], leading ; or control characters allowed in alias name.";
  if (IsFixedSection(s)) return "Alias name is the name of a settings section.";
  if (Contains(OtherNames, s)) return "Alias name is already used by another alias.";
  return "";
}

// Has to be called before the first TPelliwenIniFile without a file name is constructed, or that
// object uses the file of the Service build.
void SetSettingsBuild(TSettingsBuild Build) { gBuild = Build; }

// Gives a configuration program the settings file of its service by dropping the final C of its
// name. "AgentC.exe" becomes "Agent.exe" and then "Agent.INI"; in a Service build the same program
// would get "AgentC.INI".
std::string SettingsFileNameFor(const std::string& ProgramFile, TSettingsBuild Build) {
  std::filesystem::path program(ProgramFile);
  if (Build == TSettingsBuild::Configuration) {
    std::string name = program.filename().string();
    std::string stem = name;
    // A configuration program may carry the ".exe" that the service's name then has too.
    if (stem.size() > 4 && plat::iniNamesEqual(stem.substr(stem.size() - 4), ".exe")) stem.resize(stem.size() - 4);
    // A stem that is just "C" is kept, since nothing would be left of it.
    if (stem.size() > 1 && (stem.back() == 'C' || stem.back() == 'c')) {
      stem.pop_back();
      // After pop_back the stem is one shorter, so the +1 skips the dropped C and keeps what
      // followed it: for "AgentC.exe" that is substr(6), ".exe".
      program.replace_filename(stem + name.substr(stem.size() + 1));
    }
  }
  return FileNameWithExt(program.string(), "INI");
}

TPelliwenIniFile::TPelliwenIniFile() : TPelliwenIniFile(SettingsFileNameFor(plat::programFile(), gBuild)) {}

// Only stores the path; a missing or unreadable file does not show until a value is read or
// written.
TPelliwenIniFile::TPelliwenIniFile(std::filesystem::path FileName) : FFileName(std::move(FileName)) { Trace(500); }

void TPelliwenIniFile::EnsureDefaults() const {
  // Threads that arrive together wait here until the defaults are complete, and if SetDefaults
  // throws, the next call tries again. SetDefaults must not use a getter that leads back here,
  // because a nested call_once on the same flag cannot finish.
  std::call_once(FDefaultsOnce, [this] { const_cast<TPelliwenIniFile*>(this)->SetDefaults(); });
}

void TPelliwenIniFile::SetDefaults() {
  Trace(501);
  FNetbiosListenNameDefault.clear();
  FTcpListenPortDefault.clear();
  FSpxListenPortDefault.clear();
  FComPortDefault = 2;
  FBaudRateDefault = 9600;
  FDataBitsDefault = 8;
  FParityDefault = "None";
  FStopBitsDefault = 1;
  FTimeoutDefault = 30;
  FBufferSizeDefault = 2048;
}

// Must run after SetDefaults, which would clear the name and ports again. The word "ComSrv" gives
// the name "PelliwenComSrv"; the one port text serves both TCP and SPX.
void TPelliwenIniFile::SetListenDefaults(const std::string& NetbiosWord, const std::string& Port, uint8_t Kind) {
  FNetbiosListenNameDefault = ProductNamePrefix + NetbiosWord;
  FTcpListenPortDefault = Port;
  FSpxListenPortDefault = Port;
  FAgentKind = Kind;
}

plat::IniFile TPelliwenIniFile::File() const { return plat::IniFile(FFileName, 0666, HoldsCredentials()); }

// Values that belong together should come from one snapshot through the static Value functions, as
// in ReadAgentAliases; between two separate Read calls another writer may change the file.
plat::IniDocument TPelliwenIniFile::Snapshot() const {
  try {
    return File().snapshot();
  } catch (const std::system_error& e) {
    throw Exception(std::string("Cannot read the settings file: ") + e.what());
  }
}

// Only file errors are translated: an Exception thrown by Change itself, such as a refused alias
// name, reaches the caller with its own text.
void TPelliwenIniFile::Update(const std::function<void(plat::IniDocument&)>& Change) {
  try {
    File().update(Change);
  } catch (const plat::IniError& e) {
    throw Exception(std::string("Cannot write the settings file ") + FFileName.string() + ": " + e.what());
  } catch (const std::system_error& e) {
    throw Exception(std::string("Cannot write the settings file: ") + e.what());
  }
}

uint8_t TPelliwenIniFile::AgentKind() const {
  // Each function that hands out a default calls this first, since the members are not filled by
  // the constructor.
  EnsureDefaults();
  return FAgentKind;
}

std::string TPelliwenIniFile::NetbiosListenNameDefault() const {
  EnsureDefaults();
  return FNetbiosListenNameDefault;
}

std::string TPelliwenIniFile::TcpListenPortDefault() const {
  EnsureDefaults();
  return FTcpListenPortDefault;
}

std::string TPelliwenIniFile::SpxListenPortDefault() const {
  EnsureDefaults();
  return FSpxListenPortDefault;
}

// --- plain access --------------------------------------------------------------------------------

std::string TPelliwenIniFile::StringValue(const plat::IniDocument& Doc, const std::string& Section,
                                          const std::string& Key, const std::string& Default) {
  std::optional<std::string> v = Doc.get(Section, Key);
  // The default replaces only an absent key; a value that is present but empty is returned as it
  // is.
  return v ? *v : Default;
}

int TPelliwenIniFile::IntegerValue(const plat::IniDocument& Doc, const std::string& Section, const std::string& Key,
                                   int Default) {
  std::optional<std::string> v = Doc.get(Section, Key);
  if (!v) return Default;
  try {
    return StrToInt(*v);
  } catch (const EConvertError&) {
    // Unlike a string, a number that cannot be read also gives the default: "ComPort=abc" yields 2
    // with the defaults of SetDefaults.
    return Default;
  }
}

bool TPelliwenIniFile::BoolValue(const plat::IniDocument& Doc, const std::string& Section, const std::string& Key,
                                 bool Default) {
  // Any number other than 0 means true; a word such as "yes" is no number and gives Default.
  return IntegerValue(Doc, Section, Key, Default ? 1 : 0) != 0;
}

std::string TPelliwenIniFile::ReadString(const std::string& Section, const std::string& Key,
                                         const std::string& Default) const {
  return StringValue(Snapshot(), Section, Key, Default);
}

int TPelliwenIniFile::ReadInteger(const std::string& Section, const std::string& Key, int Default) const {
  return IntegerValue(Snapshot(), Section, Key, Default);
}

std::vector<std::string> TPelliwenIniFile::ReadSection(const std::string& Section) const {
  return Snapshot().keys(Section);
}

// Stores the value without judging its meaning: range checks such as ValidateTcpPort are up to the
// caller.
void TPelliwenIniFile::WriteString(const std::string& Section, const std::string& Key, const std::string& Value) {
  Update([&](plat::IniDocument& Doc) { Doc.set(Section, Key, Value); });
}

void TPelliwenIniFile::WriteInteger(const std::string& Section, const std::string& Key, int Value) {
  WriteString(Section, Key, std::to_string(Value));
}

// --- Listen, Buffers, NT Services, RS232 ----------------------------------------------------------

std::string TPelliwenIniFile::GetNetbiosListenName() const {
  Trace(502);
  // No EnsureDefaults is needed here, because the function that supplies the default calls it.
  return ReadString(kListenSection, "NetbiosListenName", NetbiosListenNameDefault());
}

std::string TPelliwenIniFile::GetTcpListenPort() const {
  Trace(503);
  // Stays text because the setting may be a service name instead of a number; CreateListenSockets
  // checks it before listening.
  return ReadString(kListenSection, "TcpListenPort", TcpListenPortDefault());
}

std::string TPelliwenIniFile::GetSpxListenPort() const {
  Trace(504);
  return ReadString(kListenSection, "SpxListenPort", SpxListenPortDefault());
}

int TPelliwenIniFile::GetMaxCommandSize() const {
  Trace(505);
  // Must precede the next line, which reads the member directly.
  EnsureDefaults();
  return ReadInteger(kBuffersSection, "MaxCommandSize", FBufferSizeDefault);
}

int TPelliwenIniFile::GetMaxResultSize() const {
  Trace(506);
  EnsureDefaults();
  return ReadInteger(kBuffersSection, "MaxResultSize", FBufferSizeDefault);
}

std::size_t TPelliwenIniFile::GetMaxUnsentResults() const {
  int value = ReadInteger(kBuffersSection, "MaxUnsentResults", 0);
  // Missing, unreadable, zero and negative values all end in the default; without the test, -1
  // would turn into a huge size_t.
  return value > 0 ? static_cast<std::size_t>(value) : kMaxUnsentResultsDefault;
}

int TPelliwenIniFile::GetServiceNumber() const {
  Trace(507);
  return ReadInteger(kNtServicesSection, "ServiceNumber", 0);
}

void TPelliwenIniFile::SetNetbiosListenName(const std::string& Value) {
  Trace(508);
  WriteString(kListenSection, "NetbiosListenName", Value);
}

void TPelliwenIniFile::SetTcpListenPort(const std::string& Value) {
  Trace(509);
  WriteString(kListenSection, "TcpListenPort", Value);
}

void TPelliwenIniFile::SetSpxListenPort(const std::string& Value) {
  Trace(510);
  WriteString(kListenSection, "SpxListenPort", Value);
}

void TPelliwenIniFile::SetMaxCommandSize(int Value) {
  Trace(511);
  WriteInteger(kBuffersSection, "MaxCommandSize", Value);
}

void TPelliwenIniFile::SetMaxResultSize(int Value) {
  Trace(512);
  WriteInteger(kBuffersSection, "MaxResultSize", Value);
}

int TPelliwenIniFile::GetComPort() const {
  Trace(513);
  EnsureDefaults();
  return ReadInteger(kRs232Section, "ComPort", FComPortDefault);
}

int TPelliwenIniFile::GetBaudRate() const {
  Trace(514);
  EnsureDefaults();
  return ReadInteger(kRs232Section, "BaudRate", FBaudRateDefault);
}

int TPelliwenIniFile::GetDataBits() const {
  Trace(515);
  EnsureDefaults();
  return ReadInteger(kRs232Section, "DataBits", FDataBitsDefault);
}

std::string TPelliwenIniFile::GetParity() const {
  Trace(516);
  EnsureDefaults();
  return ReadString(kRs232Section, "Parity", FParityDefault);
}

int TPelliwenIniFile::GetStopBits() const {
  Trace(517);
  EnsureDefaults();
  return ReadInteger(kRs232Section, "StopBits", FStopBitsDefault);
}

int TPelliwenIniFile::GetRs232Timeout() const {
  Trace(518);
  EnsureDefaults();
  return ReadInteger(kRs232Section, "Timeout", FTimeoutDefault);
}

void TPelliwenIniFile::SetComPort(int Value) {
  Trace(519);
  WriteInteger(kRs232Section, "ComPort", Value);
}

void TPelliwenIniFile::SetBaudRate(int Value) {
  Trace(520);
  WriteInteger(kRs232Section, "BaudRate", Value);
}

void TPelliwenIniFile::SetDataBits(int Value) {
  Trace(521);
  WriteInteger(kRs232Section, "DataBits", Value);
}

void TPelliwenIniFile::SetParity(const std::string& Value) {
  Trace(522);
  WriteString(kRs232Section, "Parity", Value);
}

void TPelliwenIniFile::SetStopBits(int Value) {
  Trace(523);
  WriteInteger(kRs232Section, "StopBits", Value);
}

void TPelliwenIniFile::SetRs232Timeout(int Value) {
  Trace(524);
  WriteInteger(kRs232Section, "Timeout", Value);
}

// --- alias lists -----------------------------------------------------------------------------------

std::vector<TPelliwenIniFile::TListedAlias> TPelliwenIniFile::ListedAliases(const plat::IniDocument& Doc,
                                                                            const std::string& List) {
  std::vector<TListedAlias> listed;
  for (std::string& name : Doc.keys(List)) {
    std::string description = StringValue(Doc, List, name, "");
    // The description is fetched before this line because the name, its lookup key, is moved away
    // here.
    listed.push_back({std::move(name), std::move(description)});
  }
  return listed;
}

// Replaces the whole list in one Update. An alias "HOST1" described as "Main" ends up as the key
// HOST1 with the value Main in [List], and its own keys go into [HOST1].
void TPelliwenIniFile::WriteAliasList(const std::string& List, const std::vector<TAliasEntry>& Entries) {
  Update([&](plat::IniDocument& Doc) {
    // Every name is checked before anything changes, so a refused list loses nothing.
    std::vector<std::string> taken = NamesOfOtherLists(Doc, List);
    for (const TAliasEntry& entry : Entries) {
      std::string problem = AliasNameProblem(entry.Name, taken);
      // AliasNameProblem ignores outer blanks, but the raw name is what gets written below, so a
      // name with blanks around it is refused separately.
      if (!problem.empty() || entry.Name != Trim(entry.Name))
        throw Exception("Cannot write alias \"" + entry.Name + "\" to section " + List + ": " +
                        (problem.empty() ? "Alias name has blanks around it." : problem));
      // Adding each accepted name makes a duplicate within Entries fail like a clash with another
      // list.
      taken.push_back(entry.Name);
    }
    // Has to come before the writing, or it would remove the new sections too. Old sections go as
    // a whole, so keys that are not among the entry's Keys are lost.
    EraseList(Doc, List);
    for (const TAliasEntry& entry : Entries) {
      Doc.set(List, entry.Name, entry.Description);
      for (const auto& [key, value] : entry.Keys) Doc.set(entry.Name, key, value);
    }
  });
}

void TPelliwenIniFile::EraseAliasList(const std::string& List) {
  Update([&](plat::IniDocument& Doc) { EraseList(Doc, List); });
}

TAgentAliasList TPelliwenIniFile::ReadAgentAliases() const {
  Trace(525);
  // The list and the sections of its aliases come from this one snapshot, so they match each other
  // even if the file is rewritten meanwhile.
  plat::IniDocument doc = Snapshot();
  std::vector<TListedAlias> listed = ListedAliases(doc, kAgentAliasesSection);
  // A missing or empty list reads as the built-in alias, so a caller gets at least one entry, even
  // after EraseAgentAliases or after writing an empty list.
  if (listed.empty()) return DefaultAgentAliases();
  TAgentAliasList aliases;
  for (TListedAlias& entry : listed) {
    TAgentAlias a;
    a.Name = std::move(entry.Name);
    a.Description = std::move(entry.Description);
    // From here on a.Name is the section to read, as entry.Name has been moved from. A missing or
    // unknown protocol becomes ProtocolNone, for which Open sets no address.
    a.Protocol = ProtocolFromText(StringValue(doc, a.Name, "Protocol", ""));
    a.NetbiosName = StringValue(doc, a.Name, "NetbiosName", "");
    a.NetbiosLana = StringValue(doc, a.Name, "NetbiosLana", "");
    a.TcpAddress = StringValue(doc, a.Name, "TcpAddress", "");
    a.TcpPort = StringValue(doc, a.Name, "TcpPort", "");
    a.SpxNetwork = StringValue(doc, a.Name, "SpxNetwork", "");
    a.SpxNode = StringValue(doc, a.Name, "SpxNode", "");
    a.SpxSocket = StringValue(doc, a.Name, "SpxSocket", "");
    aliases.push_back(std::move(a));
  }
  return aliases;
}

void TPelliwenIniFile::WriteAgentAliases(const TAgentAliasList& Aliases) {
  Trace(526);
  std::vector<TAliasEntry> entries;
  for (const TAgentAlias& a : Aliases) {
    // The fields of all three protocols are written, whichever one is chosen, so the addresses of
    // the others survive a change of protocol.
    entries.push_back({a.Name,
                       a.Description,
                       {{"Protocol", ProtocolText(a.Protocol)},
                        {"NetbiosName", a.NetbiosName},
                        {"NetbiosLana", a.NetbiosLana},
                        {"TcpAddress", a.TcpAddress},
                        {"TcpPort", a.TcpPort},
                        {"SpxNetwork", a.SpxNetwork},
                        {"SpxNode", a.SpxNode},
                        {"SpxSocket", a.SpxSocket}}});
  }
  WriteAliasList(kAgentAliasesSection, entries);
}

void TPelliwenIniFile::EraseAgentAliases() {
  Trace(527);
  EraseAliasList(kAgentAliasesSection);
}

// Builds the alias in memory without writing it to the file. LocalAgentAlias supplies the fields
// that are not replaced here, the protocol among them.
TAgentAliasList TPelliwenIniFile::DefaultAgentAliases() const {
  Trace(528);
  TAgentAlias a = LocalAgentAlias();
  a.Name = "COMSRV";
  a.Description = ProductDisplayName + " " + "Communications Server";
  // Gives "PelliwenComSrv", 14 characters, within the 16 that ValidateNetbiosName allows.
  a.NetbiosName = ProductNamePrefix + "ComSrv";
  a.TcpPort = "25250";
  // Lies within the 1 to 32767 that ValidateSpxSocket accepts; a larger TCP port could not simply
  // be reused here.
  a.SpxSocket = "25250";
  return {a};
}

}  // namespace pw
