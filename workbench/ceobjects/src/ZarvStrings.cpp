// The string table of the CE object model library, module "ZARVOBJECTS.DLL". Texts carry no
// final period; callers add "." or further words.
#include "ZarvObjectsInternal.h"

// The module information that ZarvObjectsLoadString hands over with every lookup. It has external
// linkage, so other sources of the library can use the same object.
CQuvModuleInformation g_ZarvObjectsModuleInformation;

namespace {

// Each row pairs a number with its text. The numbers are a contract with the code that asks for
// them: the table of sheet classes names its captions by plain number, so renumbering a row here
// means changing it there too. Captions are not one block: besides 200 to 226 they include 35 and
// 232 to 234. One caption may serve several sheets, as 201 does for components, application
// components and directories.
const QuvStringResource kStrings[] = {
    {1, "Edit Object Propertes"},
    {35, ".BIB File Properties"},
    {38, "None available"},
    {100, "Workspace"},
    {101, "Gallery"},
    {102, "ETK"},
    {103, "Local Gallery"},
    {104, "Remote Gallery"},
    {105, "CE Platforms"},
    {106, "CE Modules"},
    {107, "CE Components"},
    // Sheet titles.
    {200, ".BIB File Entry Properties"},
    {201, "CE Component Properties"},
    {202, "CE Components Properties"},
    {203, "CE Module Properties"},
    {204, "CE Modules Properties"},
    {205, "CE Platforms Properties"},
    {206, "Common Properties"},
    {207, ".DAT File Properties"},
    {208, ".DB File Properties"},
    {209, "Complex Dependency Properties"},
    {210, "Dependency Properties"},
    {211, "Environment Variable Properties"},
    {212, "Environment Variables Properties"},
    {213, "ETK Gallery Properties"},
    {214, "Function Properties"},
    {215, "Gallery Properties"},
    {216, "Local Gallery Properties"},
    {217, "Project Items Properties"},
    {218, "Project Properties"},
    {219, ".REG File Key Properties"},
    {220, ".REG File Properties"},
    {221, ".REG File Value Properties"},
    {222, "Remote Gallery Properties"},
    {223, ".STR File Properties"},
    {224, "Workspace Properties"},
    {225, "Relationship Properties"},
    {226, "Thread Properties"},
    // Build-tree queries and pages.
    {227, "Failed to expand environment variable"},
    {228, "Insert $(_FLATRELEASEDIR) as the source directory"},
    {229, "String data must be enclosed in quotes, e.g. \"my string\""},
    {230, "Invalid hexadecimal DWORD data. An example of valid hexadecimal DWORD data is \"0x2B4F\""},
    {231,
     "Invalid binary data. Binary data can only contain the following characters: \"ABCDEFabcdef0123456789 ,\". An "
     "example of valid binary data is \"00,00,00,00,  78,00,00,00,10,01,00,00, 00,4B\""},
    {232, "CESYSGEN.BAT File Properties"},
    {233, "Platform Properties"},
    {234, "Project.BAT File Properties"},
    {235, "The environment variable name cannot be blank"},
    {236, "The environment variable value contains illegal characters"},
    {237, "The environment variable value cannot be blank"},
    {238, "ZW for CE currently does not allow changing the platform, CPU type or CPU"},
    {300,
     "The environment variable name contains illegal characters: it cannot hold blanks, line breaks or any of "
     "= & | < > ^ ( ) % ! \""},
    {301, "Invalid CPU type"},
    {302, "Objects refer to each other too deeply"},
    {303, "These values of the key could not be given the key's new path and keep their old one"},
    // What a page refuses because the file it is written to could not give it back.
    {304,
     "The data cannot hold a line break: a .REG file holds each value on one line. Separate the strings of "
     "multi-string data by commas, e.g. \"My First String\", \"My Second String\""},
    {305,
     "String data must be one string in quotes, e.g. \"my string\": a .REG file cannot hold a double quote "
     "inside it that a blank or one of ; = [ ] , : follows, nor a comma after such a double quote"},
    {306,
     "Multi-string data must be one or more strings separated by commas, e.g. \"My First String\", \"My Second "
     "String\": each in quotes (a double quote inside one cannot be followed by a blank or one of ; = [ ] , :) or "
     "one word without blanks and ; = [ ]"},
    {307,
     "Invalid binary data: it must be one or more hexadecimal numbers separated by commas, with none left "
     "out. An example of valid binary data is \"00,00,00,00,  78,00,00,00,10,01,00,00, 00,4B\""},
    {308, "The value name cannot hold a line break or any of ; = [ which end the name in a .REG file"},
    {309, "The subkey cannot hold a line break or \"]\", which ends the key's path in a .REG file"},
    {310, "The %s of a .BIB file entry cannot be empty"},
    {311,
     "The %s of a .BIB file entry cannot hold blanks, tabs or \";\": the fields of an entry are separated by "
     "blanks, and \";\" begins a comment"},
    {312, "The name of a .BIB file entry cannot be MODULES, FILES, CONFIG, MEMORY, IF or ENDIF, which begin the file's "
          "sections and conditions"},
    {313, "The section of a .BIB file entry must be MODULES or FILES"},
    {314, "name"},
    {315, "path"},
    {316, "memory block"},
    {317,
     "The variable %s is not read back from the project's batch file: CE_MODULES and the names that end in "
     "_COMPONENTS belong to CESYSGEN.BAT, and the names that begin with _PROJECT, _TGTPROJ and _CURSLMTREE to "
     "the build environment"},
    {318, "The environment variable name cannot begin with \"/\", which SET takes for one of its switches"},
};

// The number of rows is worked out from the array's size, so rows can be added or removed without
// touching this line. Nothing in the file names the object again: the lookup below passes only the
// module's name and a number, so both places must use the same kZarvObjectsModuleName. The table
// is given the array by pointer and stands after it, where its rows are already defined.
const CQuvStringTable kTable(kZarvObjectsModuleName, kStrings, sizeof kStrings / sizeof kStrings[0]);

}  // namespace

// The one way by which the sheets and pages get their texts: sheet titles, "None available" and
// the reasons of a refusal given by number. Asking for 218, the caption number of the project
// sheet, is asking for "Project Properties".
CString ZarvObjectsLoadString(UINT id) {
  // No formatting is done here. The texts 310, 311 and 317 contain a "%s" that the caller has to
  // fill in; 314 to 316 are bare nouns that fit that place in the first two, as in "The memory
  // block of a .BIB file entry cannot be empty".
  return QuvStringFromResourceID(kZarvObjectsModuleName, g_ZarvObjectsModuleInformation, id);
}
