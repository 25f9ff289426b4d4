// The string table of the build tools library, module "ZARVTOOLS.DLL". Texts carry no final
// period unless they are whole sentences; callers add "." or further words.
#include "ZarvToolsInternal.h"

// The one definition of the object the internal header declares extern. ZarvLoadToolString passes
// it along with the module name on each lookup.
CQuvModuleInformation g_ZarvToolsModuleInformation;

namespace {

// The ids are not row positions: 20 is followed by 22, and 40 by 46. A new text needs an id of its
// own, and changing an existing id would break the callers that ask for it. Callers join the texts
// with single blanks, as in "Unexpected ENDIF at line" + " " + "7", so a text should neither begin
// nor end with one.
const QuvStringResource kStrings[] = {
    {1, "Failed to read token from"},
    {2, "Unexpected end of file at line"},
    {3, "Unexpected ENDIF at line"},
    {4, "Unexpected token"},
    {5, "at line"},
    {6, "Expected"},
    {7, "or end of line"},
    {8, "Unexpected end of line at line"},
    {9, "environment variable"},
    {10, "Failed to open"},
    {11, "key name"},
    {12, "key value"},
    {13, "a comma (',')"},
    {14, "Failed to create object"},
    {15, "Load .BIB file"},
    {16, "Failed to create relationship"},
    {17, "\"Dependency Relationship\""},
    {18, "\"Contains Relationship\""},
    {19, "Unexpected second LIBRARY statement at line"},
    {20, "Unexpected second DESCRIPTION section encountered at line"},
    {22, "or"},
    {23, "Expected an underscore in the environment variable"},
    {24, "Load ETK"},
    {29, "Load .REG file"},
    {30, "Load .DEF file"},
    {31, "Load CESYSGEN.BAT"},
    {32, "Project build"},
    {34, "Ignoring environment variable"},
    {35, "Ignoring module definition"},
    {36, "Ignoring component definition"},
    {37, "Ignoring module or component definition"},
    {38, "Load CESYSGEN makefile"},
    {39, "Unexpected rule <target ::> at line"},
    {40, "Save CESYSGEN.BAT"},
    {46, "Failed to write to"},
    {48, "Load project"},
    {49, "Save .REG file"},
    {52, "Save .BIB file"},
    {60, "Save project"},
    {69, "Load ZARVCOMP.TXT"},
    {71, "Save workspace"},
    {72, "Build clean"},
    {73, "Check project dependencies"},
    {82, "Load workspace"},
    {84, "Load HTTP gallery"},
    {86, "Create project console"},
    {93, "Libs to dependencies"},
    {105, "Invalid value name"},
    {109, "Internal error"},
    {110, "Failed to query database for projects"},
    {111, "The object is invalid"},
    {112, "Object properties must include a class"},
    {113, "Failed to get project properties"},
    {114, "Failed to set project properties"},
    {116, "No active project was found"},
    {119, "Load platforms"},
    {130, "Save PROJECT.BAT"},
    // Texts of this library beyond the inherited table.
    {300, "Project name"},
    {301, "CPU type"},
    {302, "CPU"},
    {303, "Platform"},
    {304, "of project"},
    {305, "is not one plain folder name (letters, digits, '_', '.' and '-')"},
    {306,
     "The WINCE root cannot be put on a command line: it holds a blank or one of the characters "
     "& | < > ^ ( ) % ! \" ; , ="},
    {307, "More than 256 conditions would be open at once"},
};

// The row count is computed from the array, so adding a row needs no other change here. Nothing
// below names kTable again; the lookup goes by the module name, which must therefore be the same
// constant in both places.
const CQuvStringTable kTable(kZarvToolsModuleName, kStrings, sizeof kStrings / sizeof kStrings[0]);

}  // namespace

// Meant for calls at run time. The order in which static objects of different source files are
// built is not fixed, so a static initialiser elsewhere could run before kTable exists.
CString ZarvLoadToolString(UINT id) {
  return QuvStringFromResourceID(kZarvToolsModuleName, g_ZarvToolsModuleInformation, id);
}
