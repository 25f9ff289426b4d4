// The workbench's command ids (menus, tool bar, accelerators and pop-ups).
#pragma once

// Names the numbers that menu items, tool bar buttons and accelerators send when the user picks a
// command. For the application's own commands, CZarvCommands wires each id together with its
// enabling rule, IsCommandEnabled tests that rule against the current state, and RunCommand runs
// the command or returns false for an id that is not the application's. ZarvCommandRuleOf answers
// Always for an id its table lacks, so a command left out of the table is not greyed by any rule
// there. The ids down to the status bar's keep the values of MFC's standard commands.
inline constexpr unsigned ID_EDIT_CUT = 57635;
inline constexpr unsigned ID_EDIT_COPY = 57634;
inline constexpr unsigned ID_EDIT_PASTE = 57637;
inline constexpr unsigned ID_EDIT_UNDO = 57643;
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_APP_EXIT = 57665;
inline constexpr unsigned ID_HELP_INDEX = 57666;
inline constexpr unsigned ID_HELP_FINDER = 57667;
inline constexpr unsigned ID_CONTEXT_HELP = 57669;
inline constexpr unsigned ID_HELP = 57670;
inline constexpr unsigned ID_WINDOW_NEW = 57648;
inline constexpr unsigned ID_WINDOW_CASCADE = 57650;
inline constexpr unsigned ID_WINDOW_TILE_HORZ = 57651;
inline constexpr unsigned ID_WINDOW_TILE_VERT = 57652;
inline constexpr unsigned ID_VIEW_TOOLBAR = 59392;
inline constexpr unsigned ID_VIEW_STATUS_BAR = 59393;

// The program's own commands lie between 32788 and 33724 and are grouped by use, not by value, so
// search the whole list before taking a number. Like the standard ids they exceed 32767: they fit
// an unsigned 16-bit command word, but a signed 16-bit variable would turn 33703 into -31833.
inline constexpr unsigned ID_ZARV_NEW = 33703;
inline constexpr unsigned ID_ZARV_OPEN_WORKSPACE = 32788;
inline constexpr unsigned ID_ZARV_SAVE_WORKSPACE = 32789;
inline constexpr unsigned ID_ZARV_CLOSE_WORKSPACE = 32790;
inline constexpr unsigned ID_ZARV_SAVE = 33704;
inline constexpr unsigned ID_ZARV_SAVE_ALL = 32791;
// OnOpenRecentWorkspace, unlike the other command handlers of CZarvCommands, receives the id, so
// it can tell entries apart by number. No other constant here lies between this one and 32900.
inline constexpr unsigned ID_ZARV_RECENT_WORKSPACE = 32802;
inline constexpr unsigned ID_ZARV_DELETE = 32900;
// A project of the workspace that was not loaded goes from the workspace.
inline constexpr unsigned ID_ZARV_REMOVE_FROM_WORKSPACE = 32901;
inline constexpr unsigned ID_ZARV_VIEW_WORKSPACE = 33001;
inline constexpr unsigned ID_ZARV_VIEW_GALLERY = 33003;
inline constexpr unsigned ID_ZARV_VIEW_OUTPUT = 33004;
inline constexpr unsigned ID_ZARV_PROPERTIES = 33005;
inline constexpr unsigned ID_ZARV_INSERT_ENVIRONMENT_VAR = 33722;
inline constexpr unsigned ID_ZARV_INSERT_MODULE = 33707;
inline constexpr unsigned ID_ZARV_INSERT_COMPONENT = 33708;
inline constexpr unsigned ID_ZARV_INSERT_BIB_ENTRY = 33103;
inline constexpr unsigned ID_ZARV_INSERT_REG_KEY = 33104;
inline constexpr unsigned ID_ZARV_INSERT_REG_VALUE = 33105;
inline constexpr unsigned ID_ZARV_INSERT_PROJECT = 33150;
inline constexpr unsigned ID_ZARV_BUILD_PROJECT = 33202;
// Acts on the active project whatever the tree selection is, through OnBuildActiveProject. The
// matching PROJECT id, 33202, has no handler in CZarvCommands; the clean and dependency commands
// are split the same way.
inline constexpr unsigned ID_ZARV_BUILD_ACTIVE = 33713;
inline constexpr unsigned ID_ZARV_CLEAN_PROJECT = 33205;
inline constexpr unsigned ID_ZARV_CLEAN_ACTIVE = 33714;
inline constexpr unsigned ID_ZARV_CLEAN_ALL = 33206;
inline constexpr unsigned ID_ZARV_STOP_BUILD = 33717;
inline constexpr unsigned ID_ZARV_CHECK_PROJECT_DEPENDENCIES = 33208;
inline constexpr unsigned ID_ZARV_CHECK_ACTIVE_DEPENDENCIES = 33716;
inline constexpr unsigned ID_ZARV_CHECK_ALL_DEPENDENCIES = 33210;
inline constexpr unsigned ID_ZARV_SET_ACTIVE_PROJECT = 33711;
inline constexpr unsigned ID_ZARV_SET_AS_ACTIVE = 33719;
inline constexpr unsigned ID_ZARV_PROJECT_CONSOLE = 33718;
inline constexpr unsigned ID_ZARV_ETK_IMPORT = 33305;
// Stops a full ETK import or a gallery load, which ZarvCommandState tracks as fullEtkImportRuns
// and galleryLoadRuns. Builds and cleans have their own stop command, 33717, so each can be
// enabled by its own rule.
inline constexpr unsigned ID_ZARV_STOP_TOOL = 33330;
inline constexpr unsigned ID_ZARV_OPTIONS = 33309;
inline constexpr unsigned ID_ZARV_DUMP = 33313;
inline constexpr unsigned ID_ZARV_HTTP_GALLERY = 33710;
inline constexpr unsigned ID_ZARV_WINDOW_CLOSE = 33400;
inline constexpr unsigned ID_ZARV_AUTO_ARRANGE = 33401;
inline constexpr unsigned ID_ZARV_WEB_PAGE = 33500;
inline constexpr unsigned ID_ZARV_CLEAR_OUTPUT = 33724;
inline constexpr unsigned ID_ZARV_OUTPUT_FONT = 33723;

// The pop-up menus of the views, by what the selection holds, and of the output view.
inline constexpr unsigned IDR_POPUP_BIB_FILE = 1200;
// The pop-up ids run from 1200 to 1212 without a gap and name whole menus, not commands. They lie
// far below the command ids, so one passed as a command by mistake equals none of them.
inline constexpr unsigned IDR_POPUP_CESYSGENBAT_FILE = 1201;
inline constexpr unsigned IDR_POPUP_CE_COMPONENTS = 1202;
inline constexpr unsigned IDR_POPUP_GALLERY = 1203;
inline constexpr unsigned IDR_POPUP_ANY_OTHER = 1204;
inline constexpr unsigned IDR_POPUP_CE_MODULES = 1205;
// The output view's menu, and so the one pop-up here that is not chosen by what a selection holds.
inline constexpr unsigned IDR_POPUP_OUTPUT = 1206;
inline constexpr unsigned IDR_POPUP_PROJECT = 1207;
inline constexpr unsigned IDR_POPUP_PROJECTBAT_FILE = 1208;
inline constexpr unsigned IDR_POPUP_REG_FILE_KEY = 1209;
inline constexpr unsigned IDR_POPUP_REG_FILE = 1210;
inline constexpr unsigned IDR_POPUP_WORKSPACE = 1211;
// The workspace's projects that were not loaded (their folder included).
inline constexpr unsigned IDR_POPUP_PROJECTS_NOT_LOADED = 1212;
