/*
 * Reads, checks and writes the connection settings, and drives a client that sends the lines of a
 * command file one by one. Connect turns the settings file into parameters, puts them on the
 * socket and opens it; ConnectDone then prepares the line socket, and from there Submit sends the
 * selected line while answers arrive through OnResult. The list and its selection are shared by
 * loading, editing and sending, and ShowLines and Select keep the two in step. The free functions
 * report failure by exception or empty result, which TCommandUtility turns into message boxes.
 */
#include "CommandUtility.h"

#include <climits>
#include <filesystem>

#include "plat/fs/atomic.h"
#include "plat/fs/path.h"
#include "plat/gui/prompts.h"
#include "plat/gui/win.h"
#include "plat/ini.h"
#include "pw/Exception.h"
#include "pw/KvErrors.h"
#include "pw/KvFunc.h"
#include "pw/Strings.h"
#include "pw/buffsock.h"

namespace pw {

namespace {

constexpr char kGeneral[] = "General";
constexpr int kBufferSize = 32768;

// The default stands in only where the document has no value for the key.
std::string Value(const plat::IniDocument& Doc, const char* Key, const std::string& Default) {
  return Doc.get(kGeneral, Key).value_or(Default);
}

// Each reader takes one snapshot and draws all its values from it, so they belong to the same
// state of the file.
plat::IniDocument Snapshot(const std::string& IniFile) { return plat::IniFile(IniFile).snapshot(); }

}  // namespace

// A given Lookup replaces the real host name lookup, and its answer is returned as it is. An
// exception from either way ends in the loopback address, so callers need no handler of their own.
std::string LocalAddress(const std::function<std::string()>& Lookup) {
  try {
    if (Lookup) return Lookup();
    auto lookup = std::make_shared<TServerSocket>();
    return lookup->LookupHostAddressText(TSockCtrl::GetLocalHostName());
  } catch (...) {
    // 127.0.0.1 is this host; the loopback network's own address would reach no one.
    return "127.0.0.1";
  }
}

// Takes the texts unchecked; ValidateSettings judges them. The defaults for address, port and
// names are repeated in ReadConnectParams and must change in both places, or the client would
// connect to something other than what the settings show.
TServerSettings TServerSettings::Read(const std::string& IniFile, const std::string& LocalAddress) {
  const plat::IniDocument doc = Snapshot(IniFile);
  TServerSettings s;
  s.Protocol = Value(doc, "Protocol", "TCP/IP");
  s.NetbiosName = Value(doc, "NetbiosName", ProductNamePrefix + "ComSrv");
  s.NetbiosLana = Value(doc, "NetbiosLana", "");
  s.TcpAddress = Value(doc, "TcpAddress", LocalAddress);
  s.TcpPort = Value(doc, "TcpPort", "25250");
  s.SpxNetwork = Value(doc, "SpxNetwork", "00000000");
  s.SpxNode = Value(doc, "SpxNode", "000000000000");
  s.SpxSocket = Value(doc, "SpxSocket", "25250");
  return s;
}

void TServerSettings::Write(const std::string& IniFile) const {
  // All keys go into one update, and keys not named here are left alone.
  plat::IniFile(IniFile).update([this](plat::IniDocument& doc) {
    doc.set(kGeneral, "NetbiosName", NetbiosName);
    doc.set(kGeneral, "NetbiosLana", NetbiosLana);
    doc.set(kGeneral, "TcpAddress", TcpAddress);
    doc.set(kGeneral, "TcpPort", TcpPort);
    doc.set(kGeneral, "SpxNetwork", SpxNetwork);
    doc.set(kGeneral, "SpxNode", SpxNode);
    doc.set(kGeneral, "SpxSocket", SpxSocket);
    doc.set(kGeneral, "Protocol", Protocol);
  });
}

// Checks only the fields of the chosen protocol (0 NetBIOS, 1 TCP, 2 SPX) and returns the first
// that fails, so that the caller can lead the user there; None means all passed. The Lana is
// judged by LanaSelected, not by its text in S.
TSettingsField ValidateSettings(int Protocol, const TServerSettings& S, bool LanaSelected) {
  auto warn = [](const std::string& Text) {
    plat::gui::prompts().messageBox({nullptr, Text, "", plat::gui::win::MB_OK | plat::gui::win::MB_ICONWARNING});
  };
  // The validators show their own warnings, as boxes of this program.
  SetWarningBox(warn);
  switch (Protocol) {
    case 0:
      if (!ValidateNetbiosName(S.NetbiosName)) return TSettingsField::NetbiosName;
      if (!LanaSelected) {
        warn("NetBIOS Lana is required.");
        return TSettingsField::NetbiosLana;
      }
      return TSettingsField::None;
    case 1:
      if (!ValidateTcpAddress(S.TcpAddress)) return TSettingsField::TcpAddress;
      if (!ValidateTcpPort(S.TcpPort)) return TSettingsField::TcpPort;
      return TSettingsField::None;
    case 2:
      if (!ValidateSpxNetwork(S.SpxNetwork)) return TSettingsField::SpxNetwork;
      if (!ValidateSpxNode(S.SpxNode)) return TSettingsField::SpxNode;
      if (!ValidateSpxSocket(S.SpxSocket)) return TSettingsField::SpxSocket;
      return TSettingsField::None;
    default:
      // Reached by every other index, such as -1 where nothing is chosen.
      warn("Protocol is required.");
      return TSettingsField::Protocol;
  }
}

// Empty for an unreadable file, an unknown protocol or a number that does not fit; Connect answers
// all of these with the same configuration message.
std::optional<TConnectParams> ReadConnectParams(const std::string& IniFile, const std::string& LocalAddress) {
  try {
    const plat::IniDocument doc = Snapshot(IniFile);
    const std::string protocol = Value(doc, "Protocol", "TCP/IP");
    TConnectParams p;
    // Sets no address family, leaving the struct's default; Connect recognises TCP by family 2.
    if (protocol == "TCP/IP") {
      p.TcpAddress = Value(doc, "TcpAddress", LocalAddress);
      p.TcpPort = Value(doc, "TcpPort", "25250");
    } else if (protocol == "NetBIOS") {
      p.AddressFamily = 17;
      p.SocketType = 5;
      p.NetbiosName = Value(doc, "NetbiosName", ProductNamePrefix + "ComSrv");
      // The file holds the Lana as text: "Lana 3" becomes "3" and ends as protocol -3. Lana 0
      // needs a value of its own, INT_MIN, because minus zero is just zero.
      const std::string lana = ReplaceFirst("Lana ", Value(doc, "NetbiosLana", "Lana 0"), "");
      if (lana == "0") {
        p.SocketProtocol = INT_MIN;
      } else {
        const int n = StrToInt(lana);
        // INT_MIN marks a text that is no number. It has to be caught before the sign is turned,
        // since -INT_MIN overflows an int.
        if (n == INT_MIN) return std::nullopt;
        p.SocketProtocol = -n;
      }
    } else if (protocol == "SPX/IPX") {
      p.AddressFamily = 6;
      p.SocketType = 5;
      p.SocketProtocol = 1257;
      p.SpxNetwork = Value(doc, "SpxNetwork", "00000000");
      p.SpxNode = Value(doc, "SpxNode", "000000000000");
      const int n = StrToInt(Value(doc, "SpxSocket", "25250"));
      // Checked before the cast, which would turn 65536 into 0. A text that is no number comes
      // back as INT_MIN and fails here as well.
      if (n < 0 || n > 65535) return std::nullopt;
      p.SpxSocket = static_cast<std::uint16_t>(n);
    } else {
      return std::nullopt;
    }
    return p;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Splits at line feeds and drops one carriage return before each, so "a\r\nb" gives "a" and "b".
// Empty lines in between are kept, a line feed at the very end adds no further line, and an empty
// file gives an empty list.
std::vector<std::string> ReadCommandFile(const std::string& FileName) {
  const std::string text = ReadFileToString(FileName);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Ends every line with CR LF, the last one too, so ReadCommandFile returns the same list, empty
// lines included.
void WriteCommandFile(const std::string& FileName, const std::vector<std::string>& Lines) {
  std::string text;
  for (const auto& line : Lines) text += line + "\r\n";
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(FileName, ec).string();
  plat::fs::AtomicFile file;
  plat::fs::Error e = file.create(plat::fs::toWindows(absolute));
  // Each step runs only if the one before succeeded, so a failed write never reaches the commit.
  if (e == plat::fs::kOk) e = file.write(text.data(), text.size());
  if (e == plat::fs::kOk) e = file.commit();
  if (e != plat::fs::kOk) throw Exception("Cannot write the command file " + FileName + ".");
}

TCommandUtility::TCommandUtility(TOptions Options)
    : FSettingsFile(Options.SettingsFile.empty() ? ModuleFileNameWithExt("INI") : Options.SettingsFile),
      FCommandFileName(std::move(Options.CommandFileName)) {}

// The handlers go first: they hold a pointer to this object, and Close could otherwise call back
// into it during destruction.
TCommandUtility::~TCommandUtility() {
  if (FSocket) {
    FSocket->OnConnect = nullptr;
    FSocket->OnDisconnect = nullptr;
    if (FSocket->Connected()) {
      try {
        FSocket->Close();
      } catch (...) {
        // Going anyway.
      }
    }
  }
  // With a connection attempt still under way, the owner is told that the waiting is over, since
  // ConnectDone will no longer do it.
  if (FBusy && OnBusy) OnBusy(false);
}

void TCommandUtility::Message(const std::string& Text, unsigned Style) {
  plat::gui::prompts().messageBox({Owner, Text, "", Style});
}

// Reports changes only, so calling it twice with the same value does not reach OnBusy a second
// time.
void TCommandUtility::Busy(bool On) {
  if (FBusy == On) return;
  FBusy = On;
  if (OnBusy) OnBusy(On);
}

// Selects the first line, or -1 for an empty list, before the listener is called, so that it sees
// list and selection together.
void TCommandUtility::ShowLines(std::vector<std::string> Lines) {
  FLines = std::move(Lines);
  FSelected = FLines.empty() ? -1 : 0;
  if (OnListChanged) OnListChanged();
}

// An index outside the list becomes -1, "nothing selected". Submit relies on this when it steps
// past the last line.
void TCommandUtility::Select(int Index) {
  FSelected = Index >= 0 && Index < static_cast<int>(FLines.size()) ? Index : -1;
}

bool TCommandUtility::Connected() const { return FSocket && FSocket->Connected(); }

// A start file that cannot be read leaves an empty list, unlike OpenFile, which keeps the old one.
void TCommandUtility::LoadStartFile() {
  try {
    ShowLines(ReadCommandFile(FCommandFileName));
  } catch (const std::exception& e) {
    ShowLines({});
    Message(e.what(), plat::gui::win::MB_OK | plat::gui::win::MB_ICONSTOP);
  }
}

void TCommandUtility::OpenFile(const std::string& FileName) {
  try {
    // Read into a local first: if this throws, file name and list both stay as they were.
    std::vector<std::string> lines = ReadCommandFile(FileName);
    FCommandFileName = FileName;
    ShowLines(std::move(lines));
  } catch (const std::exception& e) {
    Message(e.what(), plat::gui::win::MB_OK | plat::gui::win::MB_ICONSTOP);
  }
}

void TCommandUtility::SetLines(const std::vector<std::string>& Lines) {
  // Shown before writing, so the new lines stay in the list even if the file cannot be written.
  ShowLines(Lines);
  try {
    WriteCommandFile(FCommandFileName, FLines);
  } catch (const std::exception& e) {
    Message(e.what(), plat::gui::win::MB_OK | plat::gui::win::MB_ICONSTOP);
  }
}

void TCommandUtility::Connect() {
  if (Connected()) {
    Message("Already connected!", plat::gui::win::MB_OK);
    return;
  }
  // Stays on until ConnectDone, or until one of the failure branches here turns it off.
  Busy(true);
  const std::optional<TConnectParams> p = ReadConnectParams(FSettingsFile, LocalAddress());
  if (!p) {
    Busy(false);
    Message("Configuration file error. Please reconfigure", plat::gui::win::MB_OK | plat::gui::win::MB_ICONSTOP);
    return;
  }
  try {
    // The socket is made once and used again for later connections; only the parameters below are
    // set anew each time.
    if (!FSocket) {
      FSocket = std::make_shared<TClientSocket>();
      FSocket->SetProtocol("tcp");
      FSocket->SetTimeOut(30);
      FSocket->OnConnect = [this](TSockCtrl*, TSocketBase*) { ConnectDone(); };
      FSocket->OnDisconnect = [this](TSockCtrl*, TSocketBase*) { PeerClosed(); };
    }
    FSocket->AddressFamily = p->AddressFamily;
    FSocket->SocketType = p->SocketType;
    FSocket->SocketProtocol = p->SocketProtocol;
    if (p->AddressFamily == 2) {
      FSocket->SetAddress(p->TcpAddress);
      FSocket->SetPort(p->TcpPort);
    } else if (p->AddressFamily == 17) {
      FSocket->NetbiosName = p->NetbiosName;
    } else {
      FSocket->SpxNetwork = p->SpxNetwork;
      FSocket->SpxNode = p->SpxNode;
      FSocket->SpxSocket = p->SpxSocket;
    }
    FSocket->Open(SocketClassOf<TLineSocket>());
  } catch (const std::exception& e) {
    // Turned off before the box appears, so the owner is not left waiting behind it.
    Busy(false);
    Message(e.what(), plat::gui::win::MB_OK | plat::gui::win::MB_ICONSTOP);
  }
}

// Also runs for an attempt that failed, so Connected decides which it was.
void TCommandUtility::ConnectDone() {
  Busy(false);
  if (!Connected()) {
    Message("Connection attempt failed!", plat::gui::win::MB_OK);
    return;
  }
  // The cast holds because Connect opens the socket with TLineSocket as its class.
  auto* line = static_cast<TLineSocket*>(FSocket->Socket());
  line->SetRecvBufferSize(kBufferSize);
  line->SetSendBufferSize(kBufferSize);
  line->OnLine = [this](TLineSocketBase*, const std::string& Line, bool) {
    if (OnResult) OnResult(Line);
  };
}

void TCommandUtility::Submit() {
  if (!Connected()) {
    Message("Not connected!", plat::gui::win::MB_OK);
    return;
  }
  // With three lines, three calls send them in order and leave nothing selected. The fourth sends
  // nothing, shows the message and selects the first line again, so a fifth would start over.
  if (FSelected < 0) {
    // An empty command file, or the last line has been sent.
    FSelected = FLines.empty() ? -1 : 0;
    if (OnListChanged) OnListChanged();
    Message("No command line is selected.", plat::gui::win::MB_OK);
    return;
  }
  // The index is kept because Select moves the selection on before the line is sent.
  const int i = FSelected;
  Select(i + 1);
  if (OnListChanged) OnListChanged();
  auto* line = static_cast<TLineSocket*>(FSocket->Socket());
  line->WriteLine(FLines[static_cast<std::size_t>(i)]);
  line->Flush();
}

void TCommandUtility::Disconnect() {
  if (!Connected()) {
    Message("Not connected!", plat::gui::win::MB_OK);
    return;
  }
  FSocket->Close();
  if (OnResult) OnResult(">Disconnected");
}

void TCommandUtility::PeerClosed() {
  if (OnResult) OnResult(">Disconnected by peer!");
  if (OnRepaint) OnRepaint();
  // Closes this side too if it still counts as connected; otherwise the next Connect would answer
  // "Already connected!".
  if (Connected()) FSocket->Close();
}

}  // namespace pw
