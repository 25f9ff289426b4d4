// The command utility's logic, apart from its windows: the connection settings of section
// General, the command file, and the connection to the communications server with its Connect,
// Submit and Disconnect. It reaches the user through the message-box seam and the view through
// the callbacks below; it lives on the GUI thread, whose message loop serves its socket.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pw {

class TClientSocket;

// The address of the local host name; "127.0.0.1" when it cannot be found. Lookup stands in for
// the look-up of the host name's address (tests); it raises when there is none.
std::string LocalAddress(const std::function<std::string()>& Lookup = {});

// The eight keys of section General as the Configuration dialog shows and writes them.
struct TServerSettings {
  std::string Protocol;
  std::string NetbiosName;
  std::string NetbiosLana;
  std::string TcpAddress;
  std::string TcpPort;
  std::string SpxNetwork;
  std::string SpxNode;
  std::string SpxSocket;
  bool operator==(const TServerSettings&) const = default;

  // From the file, each missing key with its default (LocalAddress for TcpAddress; the LANA and
  // the protocol stay as written, empty when missing).
  static TServerSettings Read(const std::string& IniFile, const std::string& LocalAddress);
  // All eight keys, texts as they stand, in one write.
  void Write(const std::string& IniFile) const;
};

// What the Configuration dialog checks before it writes, first failure first: the field that
// failed, after its warning has been shown.
enum class TSettingsField { None, Protocol, NetbiosName, NetbiosLana, TcpAddress, TcpPort, SpxNetwork, SpxNode, SpxSocket };
// Protocol: the index of the protocol box's selection (0 NetBIOS, 1 TCP/IP, 2 SPX/IPX, -1 none);
// LanaSelected: whether the LANA box has a selection.
TSettingsField ValidateSettings(int Protocol, const TServerSettings& Settings, bool LanaSelected);

// The socket parameters a Connect gives the client socket.
struct TConnectParams {
  int AddressFamily = 2;
  int SocketType = 1;
  int SocketProtocol = 0;
  std::string TcpAddress;
  std::string TcpPort;
  std::string NetbiosName;
  std::string SpxNetwork;
  std::string SpxNode;
  std::uint16_t SpxSocket = 0;
  bool operator==(const TConnectParams&) const = default;
};
// From section General of the file; nothing when the settings cannot be used (an unknown
// protocol, compared exactly; a LANA or SPX socket that is not a number in range).
std::optional<TConnectParams> ReadConnectParams(const std::string& IniFile, const std::string& LocalAddress);

// The lines of a command file (CR LF or LF ends); raises pw::Exception when it cannot be read.
std::vector<std::string> ReadCommandFile(const std::string& FileName);
// Writes the lines, each ended by CR LF; raises pw::Exception when it cannot be written.
void WriteCommandFile(const std::string& FileName, const std::vector<std::string>& Lines);

class TCommandUtility {
 public:
  struct TOptions {
    std::string SettingsFile;                      // empty: the program's own (PwConsole.INI beside it)
    std::string CommandFileName = "PwConsole.txt"; // taken from the current folder
  };
  explicit TCommandUtility(TOptions Options);
  ~TCommandUtility();
  TCommandUtility(const TCommandUtility&) = delete;
  TCommandUtility& operator=(const TCommandUtility&) = delete;

  // The view: a received line to append to the results, the list to show again, the wait cursor.
  std::function<void(const std::string& Line)> OnResult;
  std::function<void()> OnListChanged;
  std::function<void(bool Busy)> OnBusy;
  std::function<void()> OnRepaint;
  // The owner of the message boxes (the main window).
  QWidget* Owner = nullptr;

  const std::string& SettingsFile() const { return FSettingsFile; }
  const std::string& CommandFileName() const { return FCommandFileName; }
  const std::vector<std::string>& Lines() const { return FLines; }
  // The selected line, -1 for none (also after the last line has been sent).
  int Selected() const { return FSelected; }
  void Select(int Index);
  bool Connected() const;

  // Reads the command file at start; a failure is reported and the list starts empty.
  void LoadStartFile();
  void Connect();
  void Submit();
  void Disconnect();
  // A file chosen with Open File becomes the command file.
  void OpenFile(const std::string& FileName);
  // The lines of the Edit Commands dialog after OK: shown and saved to the command file.
  void SetLines(const std::vector<std::string>& Lines);

 private:
  void ConnectDone();
  void PeerClosed();
  void Message(const std::string& Text, unsigned Style);
  void Busy(bool On);
  void ShowLines(std::vector<std::string> Lines);

  std::string FSettingsFile;
  std::string FCommandFileName;
  std::vector<std::string> FLines;
  int FSelected = -1;
  bool FBusy = false;
  std::shared_ptr<TClientSocket> FSocket;
};

}  // namespace pw
