// An agent alias's address on a page or in a dialog.
#include "cfg/CfgBase.h"
#include "pw/KvFunc.h"
#include "pw/Protocol.h"
#include "pw/Strings.h"

namespace cfg {

// Must run before ShowAddress, which can only select a LANA that is already in the list. Clearing
// first keeps a second call from doubling the entries.
void FillLanas(plat::gui::Controls& C, int Id) {
  C.resetContent(Id);
  try {
    for (const std::string& lana : pw::GetLanaTextList(pw::ProtocolClassOf<pw::TProtocol>())) C.addString(Id, lana);
  } catch (const std::exception&) {
    // A machine without NetBIOS lists no LANA.
  }
}

void ShowAddress(plat::gui::Controls& C, const TAddressIds& Ids, const pw::TAgentAlias& Alias) {
  C.setText(Ids.NetbiosName, Alias.NetbiosName);
  C.setText(Ids.TcpAddress, Alias.TcpAddress);
  C.setText(Ids.TcpPort, Alias.TcpPort);
  C.setText(Ids.SpxNetwork, Alias.SpxNetwork);
  C.setText(Ids.SpxNode, Alias.SpxNode);
  C.setText(Ids.SpxSocket, Alias.SpxSocket);
  std::vector<std::string> lanas;
  for (int i = 0; i < C.count(Ids.Lana); ++i) lanas.push_back(C.itemText(Ids.Lana, i));
  C.setCurSel(Ids.Lana, plat::gui::findStringExact(lanas, pw::LanaText(Alias.NetbiosLana)));
  // The protocol number doubles as the list position; a number above ProtocolSpxIpx leaves the
  // list without a selection.
  C.setCurSel(Ids.Protocol, Alias.Protocol <= pw::ProtocolSpxIpx ? static_cast<int>(Alias.Protocol) : -1);
  // Comes after the selection is set, because it reads the protocol back from the control.
  ShowProtocolPanel(C, Ids);
}

// Shows the panel whose index equals the selected protocol. Without a selection sel is -1, which
// matches no panel, so all three are hidden.
void ShowProtocolPanel(plat::gui::Controls& C, const TAddressIds& Ids) {
  const int sel = C.curSel(Ids.Protocol);
  for (int p = 0; p < 3; ++p)
    for (int id : Ids.Panels[p]) C.show(id, sel == p);
}

// Checks nothing, so AddressProblem should have passed first. It writes only the address fields
// and the protocol and leaves the rest of the alias as it was. A missing LANA selection is
// converted from an empty text, a missing protocol becomes ProtocolNone.
void StoreAddress(plat::gui::Controls& C, const TAddressIds& Ids, pw::TAgentAlias& Alias) {
  Alias.NetbiosName = pw::Trim(C.text(Ids.NetbiosName));
  Alias.TcpAddress = pw::Trim(C.text(Ids.TcpAddress));
  Alias.TcpPort = pw::Trim(C.text(Ids.TcpPort));
  Alias.SpxNetwork = pw::Trim(C.text(Ids.SpxNetwork));
  Alias.SpxNode = pw::Trim(C.text(Ids.SpxNode));
  Alias.SpxSocket = pw::Trim(C.text(Ids.SpxSocket));
  const int lana = C.curSel(Ids.Lana);
  Alias.NetbiosLana = pw::LanaFromText(lana < 0 ? std::string() : C.itemText(Ids.Lana, lana));
  const int sel = C.curSel(Ids.Protocol);
  Alias.Protocol = static_cast<std::uint8_t>(sel < 0 ? static_cast<int>(pw::ProtocolNone) : sel);
}

// Returns the id of the first failing control, or 0 when the address is good. Only the fields of
// the selected protocol are checked. An empty Message with a non-zero result means that a pw
// validator refused the text; those warn by themselves, so the caller must not add a box.
int AddressProblem(plat::gui::Controls& C, const TAddressIds& Ids, std::string& Message) {
  Message.clear();
  switch (C.curSel(Ids.Protocol)) {
    case 0:
      if (!pw::ValidateNetbiosName(C.text(Ids.NetbiosName))) return Ids.NetbiosName;
      if (C.curSel(Ids.Lana) < 0) {
        Message = "NetBIOS Lana is required.";
        return Ids.Lana;
      }
      return 0;
    case 1:
      if (!pw::ValidateTcpAddress(C.text(Ids.TcpAddress))) return Ids.TcpAddress;
      if (!pw::ValidateTcpPort(C.text(Ids.TcpPort))) return Ids.TcpPort;
      return 0;
    case 2:
      if (!pw::ValidateSpxNetwork(C.text(Ids.SpxNetwork))) return Ids.SpxNetwork;
      if (!pw::ValidateSpxNode(C.text(Ids.SpxNode))) return Ids.SpxNode;
      if (!pw::ValidateSpxSocket(C.text(Ids.SpxSocket))) return Ids.SpxSocket;
      return 0;
    default:
      Message = "Protocol is required.";
      return Ids.Protocol;
  }
}

}  // namespace cfg
