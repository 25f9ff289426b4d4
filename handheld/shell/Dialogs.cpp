/*
 * Defines the shell's two modal dialogs, each laid out by a constant template and built with
 * g_hMainWnd as its parent. The properties dialog works on copies: its constructor loads the
 * stored server settings into members, the data exchange ties those members to the edit boxes, and
 * the destructor writes them back. Saving therefore happens when the object dies, not when OK is
 * pressed, so a caller that reads the settings again must let the dialog go first.
 */
#include "palmsift/Settings.h"
#include "palmsift/Shell.h"
#include "plat/gui/win.h"

namespace pw::palmsift {

namespace win = plat::gui::win;
using plat::gui::ControlKind;

namespace {

// The handheld closed this dialog from its title bar; a desktop window needs buttons of its own.
const plat::gui::DialogTemplate kProperties{
    "Palm Sift Properties",
    137,
    68,
    {
        {-1, ControlKind::Static, "TCP/IP Address:", 5, 9, 55, 8},
        {kAddressEditId, ControlKind::Edit, "", 62, 7, 70, 12, plat::gui::kAutoHScroll},
        {-1, ControlKind::Static, "TCP/IP Port:", 5, 28, 55, 8},
        {kPortEditId, ControlKind::Edit, "", 62, 26, 70, 12, plat::gui::kAutoHScroll},
        {win::IDOK, ControlKind::PushButton, "OK", 26, 48, 50, 14, plat::gui::kDefault},
        {win::IDCANCEL, ControlKind::PushButton, "Cancel", 82, 48, 50, 14},
    },
    "propertiesDialog"};

const plat::gui::DialogTemplate kAbout{
    "About Palmsift",
    137,
    62,
    {
        {-1, ControlKind::Picture, "information", 7, 7, 20, 20},
        {-1, ControlKind::Static, "Palmsift Version 1.0", 34, 8, 98, 8, plat::gui::kNoPrefix},
        {-1, ControlKind::Static, "SQL queries on a handheld", 34, 20, 98, 8, plat::gui::kNoPrefix},
        {win::IDOK, ControlKind::PushButton, "OK", 44, 42, 50, 14, plat::gui::kDefault},
    },
    "aboutDialog"};

}  // namespace

CPropertiesDlg::CPropertiesDlg() : plat::gui::Dialog(kProperties, g_hMainWnd) {
  const ServerSettings settings = LoadServerSettings();
  m_address = settings.address;
  m_port = settings.port;
}

// Only OK writes: after Cancel the stored settings stay exactly as they were.
CPropertiesDlg::~CPropertiesDlg() {
  if (result() == win::IDOK) SaveServerSettings({m_address, m_port});
}

// The ids pair each member with an edit box in kProperties. A further setting needs a control
// there, a line here, and a place in both the load and the save.
void CPropertiesDlg::doDataExchange(plat::gui::DataExchange& dx) {
  dx.text(kAddressEditId, m_address);
  dx.text(kPortEditId, m_port);
}

CAboutDlg::CAboutDlg() : plat::gui::Dialog(kAbout, g_hMainWnd) {}

}  // namespace pw::palmsift
