// The Windows numbers that the system code passes to the GUI layer and gets back from it: message
// box styles and answers, dialog command ids, show commands, file-dialog flags, text-drawing
// flags, system colour indices, control styles and item states. They keep their Windows values;
// the layer translates them where it meets Qt. Use them as plat::gui::win::MB_YESNO and so on.
#pragma once

#include <cstdint>

namespace plat::gui::win {

// Message boxes: buttons (low nibble), icon (second nibble), default button (third nibble).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
// The button sets are numbered 0 to 5, not given a bit each, so mask first and then compare.
// MB_YESNO | MB_ICONQUESTION is 0x24, and 0x24 & 0xF gives 4, which is MB_YESNO. Testing with
// style & MB_YESNO alone would also accept MB_RETRYCANCEL, since 5 & 4 is 4.
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONSTOP = 0x10;
// Same value as MB_ICONSTOP, as MB_ICONWARNING is the same as MB_ICONEXCLAMATION. A switch over
// the masked icon can name only one of each pair, or the compiler rejects the duplicate case.
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
// Icons are values too, not bits: the warning's 0x30 contains both 0x10 and 0x20, so an unmasked
// test for the stop or question icon would also match a warning.
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
// Shifted right by 8, the masked value is the zero-based position of the default button: 0x100 >>
// 8 is 1, the second button. A style that names no default gives 0, the first.
inline constexpr unsigned MB_DEFMASK = 0xF00;

// Command ids of the standard buttons, and the answers of message boxes and dialogs.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;

// Show commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// File dialogs.
inline constexpr unsigned OFN_READONLY = 0x00000001;
// These flags are single bits joined with |, so each can be tested by itself: OFN_OVERWRITEPROMPT
// | OFN_PATHMUSTEXIST is 0x802.
inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr unsigned OFN_HIDEREADONLY = 0x00000004;
inline constexpr unsigned OFN_NOCHANGEDIR = 0x00000008;
inline constexpr unsigned OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr unsigned OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr unsigned OFN_CREATEPROMPT = 0x00002000;
inline constexpr unsigned OFN_SHAREAWARE = 0x00004000;

// Font dialogs.
inline constexpr unsigned CF_SCREENFONTS = 0x00000001;
inline constexpr unsigned CF_INITTOLOGFONTSTRUCT = 0x00000040;
inline constexpr unsigned CF_EFFECTS = 0x00000100;

// Text drawing (DrawText).
inline constexpr unsigned DT_TOP = 0x00000000;
// Zero like DT_TOP, so neither can be found with an & test. Left and top are what remains when the
// centre, right and bottom bits are all clear.
inline constexpr unsigned DT_LEFT = 0x00000000;
inline constexpr unsigned DT_CENTER = 0x00000001;
inline constexpr unsigned DT_RIGHT = 0x00000002;
inline constexpr unsigned DT_VCENTER = 0x00000004;
inline constexpr unsigned DT_BOTTOM = 0x00000008;
inline constexpr unsigned DT_WORDBREAK = 0x00000010;
inline constexpr unsigned DT_SINGLELINE = 0x00000020;
inline constexpr unsigned DT_EXPANDTABS = 0x00000040;
inline constexpr unsigned DT_NOCLIP = 0x00000100;
inline constexpr unsigned DT_CALCRECT = 0x00000400;
// Without this bit DrawText takes '&' as the mark of a mnemonic: "R&D" loses its ampersand and
// gets an underlined D. Texts that are data, such as file names, need it.
inline constexpr unsigned DT_NOPREFIX = 0x00000800;
inline constexpr unsigned DT_END_ELLIPSIS = 0x00008000;

// ExtTextOut options.
inline constexpr unsigned ETO_OPAQUE = 0x0002;
inline constexpr unsigned ETO_CLIPPED = 0x0004;

// System colour indices (GetSysColor).
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
// The 3D names are second names for the button colours, with equal indices, so a table of colours
// holds one entry for both and a switch can list only one.
inline constexpr int COLOR_3DFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_3DSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DHILIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
// One more than the highest index, COLOR_INFOBK at 24, so an array of this size can be indexed by
// every colour above. It counts indices, not names, because several names share one. A higher
// index added to the list needs this raised as well.
inline constexpr int COLOR_COUNT = 25;

// System metrics (GetSystemMetrics) that the owner-drawn controls read.
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CXDRAG = 68;
inline constexpr int SM_CYDRAG = 69;

// Draw-edge styles.
inline constexpr unsigned BDR_RAISEDOUTER = 0x0001;
inline constexpr unsigned BDR_SUNKENOUTER = 0x0002;
inline constexpr unsigned BDR_RAISEDINNER = 0x0004;
inline constexpr unsigned BDR_SUNKENINNER = 0x0008;
// An edge is an outer line joined with an inner one: raised is 1 | 4 = 5, sunken 2 | 8 = 0xA,
// etched 2 | 4 = 6 and bump 1 | 8 = 9. Drawing code can therefore test the four BDR_ bits one by
// one instead of comparing with the EDGE_ names.
inline constexpr unsigned EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr unsigned EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr unsigned EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr unsigned EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr unsigned BF_LEFT = 0x0001;
inline constexpr unsigned BF_TOP = 0x0002;
inline constexpr unsigned BF_RIGHT = 0x0004;
inline constexpr unsigned BF_BOTTOM = 0x0008;
inline constexpr unsigned BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;

// Image-list drawing styles.
inline constexpr unsigned ILD_NORMAL = 0x0000;
inline constexpr unsigned ILD_TRANSPARENT = 0x0001;
inline constexpr unsigned ILD_BLEND25 = 0x0002;
inline constexpr unsigned ILD_BLEND50 = 0x0004;
// Bits 8 to 11 hold a number, not flags: the index of the overlay picture, shifted left by 8.
// 0x0200 asks for overlay 2, and 0 means none. The blend styles lie below these bits, so both fit
// in one value.
inline constexpr unsigned ILD_OVERLAYMASK = 0x0F00;

// Virtual keys the programs name.
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
// Stands out of numeric order here; its value 0x03 is below VK_BACK.
inline constexpr int VK_CANCEL = 0x03;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
// The function keys follow one another, so the others are reached by adding: F5 is VK_F1 + 4, or
// 0x74.
inline constexpr int VK_F1 = 0x70;

// Notifications every common control sends (NM_*).
inline constexpr int NM_CLICK = -2;
// These codes are negative and share the code field of TreeNotify with the TVN_ codes (-402 and
// below), so the two groups must not overlap, or an owner could not tell a click from a change in
// the tree.
inline constexpr int NM_DBLCLK = -3;
inline constexpr int NM_RCLICK = -5;
inline constexpr int NM_SETFOCUS = -7;
inline constexpr int NM_KILLFOCUS = -8;

// Mouse-message key flags.
inline constexpr unsigned MK_LBUTTON = 0x0001;
inline constexpr unsigned MK_RBUTTON = 0x0002;
inline constexpr unsigned MK_SHIFT = 0x0004;
// Buttons and modifier keys are separate bits of one value: dragging with the left button while
// Ctrl is held gives 0x0001 | 0x0008 = 0x0009.
inline constexpr unsigned MK_CONTROL = 0x0008;
inline constexpr unsigned MK_MBUTTON = 0x0010;

// Framework command ids that the layer itself serves (window arrangement, bars, recent files).
inline constexpr unsigned ID_FILE_NEW = 57600;
inline constexpr unsigned ID_FILE_OPEN = 57601;
inline constexpr unsigned ID_FILE_CLOSE = 57602;
inline constexpr unsigned ID_FILE_SAVE = 57603;
inline constexpr unsigned ID_FILE_SAVE_AS = 57604;
// The id of the first recent file; by the framework's convention the files after it take the ids
// that follow, so the third has 57618. The next id named here is 57634, which limits how far such
// a run can grow.
inline constexpr unsigned ID_FILE_MRU_FILE1 = 57616;
inline constexpr unsigned ID_EDIT_COPY = 57634;
inline constexpr unsigned ID_EDIT_CUT = 57635;
inline constexpr unsigned ID_EDIT_PASTE = 57637;
inline constexpr unsigned ID_EDIT_UNDO = 57643;
inline constexpr unsigned ID_WINDOW_NEW = 57648;
inline constexpr unsigned ID_WINDOW_CASCADE = 57650;
inline constexpr unsigned ID_WINDOW_TILE_HORZ = 57651;
inline constexpr unsigned ID_WINDOW_TILE_VERT = 57652;
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_APP_EXIT = 57665;
// Zero is no command: Commands::buildToolBar makes a separator of a button with this id, and
// buildMenu does so for an item that has no text either. A real command must not use it.
inline constexpr unsigned ID_SEPARATOR = 0;
inline constexpr unsigned ID_INDICATOR_CAPS = 59137;
inline constexpr unsigned ID_INDICATOR_NUM = 59138;
inline constexpr unsigned ID_INDICATOR_SCRL = 59139;
inline constexpr unsigned ID_VIEW_TOOLBAR = 59392;
inline constexpr unsigned ID_VIEW_STATUS_BAR = 59393;

}  // namespace plat::gui::win
