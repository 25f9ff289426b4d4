// The layouts of the base form's pages, in dialog units.
#include "CfgPages.h"

namespace cfg {

using plat::gui::ControlKind;
using plat::gui::ControlTemplate;
using plat::gui::DialogTemplate;
using namespace plat::gui;

namespace {

// A caption that code never addresses keeps Id -1 and an empty name; several controls on a page
// share that id, so it can't be used to find one. Pass an id and a name as soon as a caption has
// to be changed, shown or hidden at run time. The braces fill ControlTemplate by position, so the
// order of the values matters.
ControlTemplate Label(const std::string& Text, int X, int Y, int Cx, int Cy = 8, int Id = -1, std::string Name = {}) {
  return {Id, ControlKind::Static, Text, X, Y, Cx, Cy, 0, {}, std::move(Name)};
}
// The 12-unit height goes with captions placed 2 units lower: a caption at y 68 is 8 high and
// centres on 72, as does its edit at y 66. kAutoHScroll lets the input grow longer than the box.
ControlTemplate Edit(int Id, std::string Name, int X, int Y, int Cx) {
  return {Id, ControlKind::Edit, "", X, Y, Cx, 12, kAutoHScroll, {}, std::move(Name)};
}
// The height of 120 covers the dropped-down list, as is usual for combo boxes, not the closed box;
// rows are only 18 units apart. kDropDownList limits the user to Items, so an empty Items leaves
// nothing to choose until the list is filled.
ControlTemplate List(int Id, std::string Name, int X, int Y, int Cx, std::vector<std::string> Items) {
  return {Id, ControlKind::ComboBox, "", X, Y, Cx, 120, kDropDownList | kVScroll, std::move(Items), std::move(Name)};
}
ControlTemplate Button(int Id, std::string Name, const std::string& Text, int X, int Y, int Cx, int Cy = 14) {
  return {Id, ControlKind::PushButton, Text, X, Y, Cx, Cy, 0, {}, std::move(Name)};
}

}  // namespace

// The introductory text is empty here, but has an id through which it can be set. Each caption
// stands just before its edit because, by dialog convention, its & shortcut moves to the control
// that follows; keep the pairs together when inserting controls.
DialogTemplate ListenPageTemplate() {
  return {"Listen",
          kPageWidth,
          kPageHeight,
          {
              Label("", 10, 10, 256, 48, lblListen, "lblListen"),
              Label("&NetBIOS Name:", 10, 68, 80),
              Edit(edtNetbiosName, "edtNetbiosName", 95, 66, 110),
              Label("&TCP/IP Port:", 10, 86, 80),
              Edit(edtTcpPort, "edtTcpPort", 95, 84, 60),
              Label("&SPX/IPX Socket:", 10, 104, 80),
              Edit(edtSpxSocket, "edtSpxSocket", 95, 102, 60),
              Button(btnListenDefaults, "btnListenDefaults", "&Defaults", 95, 126, 60),
          },
          "tabListen"};
}

// The NetBIOS, TCP/IP and SPX/IPX groups lie on the same rows from y 68 down, so the page is
// readable only with one group visible. That is why their captions carry ids while "Protocol" does
// not. cbLana starts without items.
DialogTemplate ConnectPageTemplate() {
  return {"Connect",
          kPageWidth,
          kPageHeight,
          {
              Label("", 10, 10, 256, 32, lblConnect, "lblConnect"),
              Label("&Protocol:", 10, 50, 80),
              List(cbProtocol, "cbProtocol", 95, 48, 80, {"NetBIOS", "TCP/IP", "SPX/IPX"}),
              // pnlNetbios
              Label("NetBIOS &Name:", 10, 70, 80, 8, lblNetbiosName2, "lblNetbiosName2"),
              Edit(edtNetbiosName2, "edtNetbiosName2", 95, 68, 110),
              Label("NetBIOS &Lana:", 10, 88, 80, 8, lblLana, "lblLana"),
              List(cbLana, "cbLana", 95, 86, 80, {}),
              // pnlTcp
              Label("TCP/IP Addres&s:", 10, 70, 80, 8, lblTcpAddress, "lblTcpAddress"),
              Edit(edtTcpAddress, "edtTcpAddress", 95, 68, 110),
              Label("TCP/IP Por&t:", 10, 88, 80, 8, lblTcpPort2, "lblTcpPort2"),
              Edit(edtTcpPort2, "edtTcpPort2", 95, 86, 60),
              // pnlSpx
              Label("SPX/IPX &Network:", 10, 70, 80, 8, lblSpxNetwork, "lblSpxNetwork"),
              Edit(edtSpxNetwork, "edtSpxNetwork", 95, 68, 110),
              Label("SPX/IPX N&ode:", 10, 88, 80, 8, lblSpxNode, "lblSpxNode"),
              Edit(edtSpxNode, "edtSpxNode", 95, 86, 110),
              Label("SPX/IPX &Socket:", 10, 106, 80, 8, lblSpxSocket2, "lblSpxSocket2"),
              Edit(edtSpxSocket2, "edtSpxSocket2", 95, 104, 60),
              Button(btnConnectDefaults, "btnConnectDefaults", "&Defaults", 95, 132, 60),
              Button(btnConnectTest, "btnConnectTest", "&Test", 162, 132, 60),
          },
          "tabConnect"};
}

// The items are display texts, not values: "45 seconds" is followed by "1 minute", so a reader of
// cbTimeOut can't just take the leading number. Inserting or reordering items also shifts the
// index of those after them.
DialogTemplate Rs232PageTemplate() {
  return {"RS232",
          kPageWidth,
          kPageHeight,
          {
              Label("Com Port:", 10, 12, 80),
              List(cbComPort, "cbComPort", 95, 10, 90, {"COM1", "COM2", "COM3", "COM4"}),
              Label("Baud Rate:", 10, 30, 80),
              List(cbBaudRate, "cbBaudRate", 95, 28, 90,
                   {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}),
              Label("Data Bits:", 10, 48, 80),
              List(cbDataBits, "cbDataBits", 95, 46, 90, {"5", "6", "7", "8"}),
              Label("Parity:", 10, 66, 80),
              List(cbParity, "cbParity", 95, 64, 90, {"None", "Odd", "Even", "Mark", "Space"}),
              Label("Stop Bits:", 10, 84, 80),
              List(cbStopBits, "cbStopBits", 95, 82, 90, {"1", "2"}),
              Label("Timeout:", 10, 102, 80),
              List(cbTimeOut, "cbTimeOut", 95, 100, 90,
                   {"5 seconds", "10 seconds", "15 seconds", "30 seconds", "45 seconds", "1 minute", "2 minutes"}),
          },
          "tabRS232"};
}

DialogTemplate BuffersPageTemplate() {
  // List takes its items by value, so both boxes get their own copy of the same choices, each
  // double the one before.
  const std::vector<std::string> sizes{"2048", "4096", "8192", "16384", "32768"};
  return {"Buffers",
          kPageWidth,
          kPageHeight,
          {
              Label("", 10, 10, 256, 88, lblBuffers, "lblBuffers"),
              Label("Maximum Command Size:", 10, 110, 100),
              List(cbMaxCmd, "cbMaxCmd", 115, 108, 70, sizes),
              Label("Maximum Result Size:", 10, 128, 100),
              List(cbMaxResult, "cbMaxResult", 115, 126, 70, sizes),
          },
          "tabBuffers"};
}

// Two install buttons with separate ids offer the start types, which TConfigForm::InstallService
// takes as its parameter. Both texts above start empty; the second ends at y 94, just clear of the
// first button at 100.
DialogTemplate NTServicePageTemplate() {
  return {"NT Service",
          kPageWidth,
          kPageHeight,
          {
              Label("", 10, 8, 256, 34, lblService1, "lblService1"),
              Label("", 10, 44, 256, 50, lblService2, "lblService2"),
              Button(btnInstallService1, "btnInstallService1", "Install as a Windows NT Service (Manual Start)", 30, 100,
                     216),
              Button(btnInstallService2, "btnInstallService2", "Install as a Windows NT Service (Auto Start)", 30, 120,
                     216),
              Button(btnRemoveService, "btnRemoveService", "Remove from Windows NT Services", 30, 140, 216),
          },
          "tabNTService"};
}

// The picture and the grid are written out in braces because no helper builds their kinds; their
// values follow the same order as in Label. The program name centres on the picture: 22 + 6 and 16
// + 12 both give 28.
DialogTemplate AboutPageTemplate() {
  return {"About",
          kPageWidth,
          kPageHeight,
          {
              {Image1, ControlKind::Picture, "information", 20, 16, 24, 24, 0, {}, "Image1"},
              Label("", 56, 22, 200, 12, lblProgramName, "lblProgramName"),
              {StringGrid1, ControlKind::Custom, "", 20, 56, 226, 40, 0, {}, "StringGrid1"},
          },
          "tabAbout"};
}

}  // namespace cfg
