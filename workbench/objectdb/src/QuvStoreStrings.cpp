// The string table of the object database library, module "QUVSTORE.DLL". Texts carry no final
// period; callers add "." or further words.
#include "QuvStoreInternal.h"

CQuvModuleInformation g_StoreModuleInformation;

namespace {

const QuvStringResource kStrings[] = {
    // User texts of the property types, by type code + 1.
    {1, "Null"},
    {2, "String"},
    {3, "Uint32"},
    {4, "Int32"},
    {5, "Double"},
    {6, "Time"},
    {7, "String List"},
    {8, "Uint32 List"},
    {9, "Int32 List"},
    {10, "Double List"},
    {11, "Time List"},
    {12, "Property List"},
    // Property text.
    {100, "Failed to create XML parser"},
    {101, "Unexpected error searching for next tag at line"},
    {102, "Unexpected end of tag at line"},
    {103, "Unknown property type"},
    {104, "at line"},
    {105, "Tag at line"},
    {106, "is missing \"Value\" attribute"},
    {107, "Failed to convert"},
    {108, "to 32 bit unsigned integer"},
    {109, "to 32 bit signed integer"},
    {110, "to double"},
    {111, "to time"},
    {112, "Expected end tag at line"},
    {113, "Failed to open"},
    {114, "Failed to write to"},
    {115, "Property lists are nested deeper than %u levels at line %u"},
    // Merging.
    {116, "Can't merge properties with different names"},
    {117, "Can't merge properties of different types"},
    {118, "Failed to merge properties"},
    {119, "and"},
    {120, "Failed to unmerge properties"},
    {121, "Can't unmerge properties with different names"},
    {122, "Can't unmerge properties of different types"},
    {123, "The text is too long to be read"},
};

const CQuvStringTable kTable(kQuvStoreModuleName, kStrings, sizeof kStrings / sizeof kStrings[0]);

}  // namespace

CString LoadStoreString(UINT id) { return QuvStringFromResourceID(kQuvStoreModuleName, g_StoreModuleInformation, id); }
