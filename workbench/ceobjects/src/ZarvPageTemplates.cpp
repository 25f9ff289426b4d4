// The dialog templates of the pages, in dialog units. Every page has the same size, so that a
// sheet's tabs do not change its size; labels stand in a column on the left, the controls they
// name to their right.
#include "ZarvPropertyPages.h"

namespace {

using plat::gui::ControlKind;
using plat::gui::DialogTemplate;
using namespace zarv;       // the control ids
using namespace plat::gui;  // the style bits

// Holds the layout of each property page as constant data and hands it out by page id through
// PageTemplate. A control is given as its id, kind, text, left, top, width and height, followed
// where needed by style bits and the entries of a list; -1 stands as the id of texts that are only
// shown. The templates are built once, when the program starts, and each request gets a reference
// to the same object.
constexpr int kWidth = 250;
// Together with the width this sets the frame to keep when a control is moved: a margin of 7
// units, so controls end by 243 across and 123 down. The Data box of the .REG value page reaches
// both, with 50 + 193 and 55 + 68.
constexpr int kHeight = 130;

// A label of the left column, level with a control at y.
ControlTemplate Label(const char* text, int y, int width = 55) {
  return {-1, ControlKind::Static, text, 7, y + 2, width, 8};
}

// The path box is 20 units narrower than the name box to make room for the browse button: it ends
// at 223 and the button runs from 226 to 243. The section can only be picked from its two entries,
// while the memory block, without kDropDownList, can also be typed, with NK as a suggestion. The
// access keys D, R, P and U must stay distinct within the page.
const DialogTemplate kBibFileEntry{
    ".BIB File Entry",
    kWidth,
    kHeight,
    {
        Label("Name:", 7),
        {kBibName, ControlKind::Edit, "", 65, 7, 178, 12, kAutoHScroll},
        Label("Path:", 25),
        {kBibPath, ControlKind::Edit, "", 65, 25, 158, 12, kAutoHScroll},
        {kBibBrowse, ControlKind::PushButton, "...", 226, 25, 17, 12},
        Label("Section:", 43),
        {kBibSection,
         ControlKind::ComboBox,
         "",
         65,
         43,
         90,
         60,
         kDropDownList | kSorted | kVScroll,
         {"MODULES", "FILES"}},
        Label("Memory block:", 61),
        {kBibMemoryBlock, ControlKind::ComboBox, "", 65, 61, 90, 60, kSorted | kVScroll | kAutoHScroll, {"NK"}},
        Label("Attributes:", 80),
        {kBibSystem, ControlKind::CheckBox, "System", 65, 81, 60, 10},
        {kBibHidden, ControlKind::CheckBox, "Hi&dden", 128, 81, 55, 10},
        {kBibReadOnly, ControlKind::CheckBox, "&Read-only", 186, 81, 57, 10},
        {kBibCompressed, ControlKind::CheckBox, "Com&pressed", 65, 95, 60, 10},
        {kBibUncompressed, ControlKind::CheckBox, "&Uncompressed", 128, 95, 70, 10},
    },
    "bibFileEntryPage"};

// Both boxes scroll sideways, so their widths do not limit the length of the text that can be
// typed.
const DialogTemplate kEnvironmentVariable{"Environment Variable",
                                          kWidth,
                                          kHeight,
                                          {
                                              Label("Name:", 7),
                                              {kVariableName, ControlKind::Edit, "", 65, 7, 110, 12, kAutoHScroll},
                                              Label("Value:", 25),
                                              {kVariableValue, ControlKind::Edit, "", 65, 25, 178, 12, kAutoHScroll},
                                          },
                                          "environmentVariablePage"};

// A text of any length shown whole: read only, its lines broken at blanks and after path
// separators (inside a name only when the name is longer than a line), with a scroll bar once it
// is longer than the box. No tab stop, so that a read-only sheet leaves it as it is.
constexpr unsigned kWholeText = kMultiLine | kReadOnly | kVScroll | kNoTabStop | kPathWrap;

// The location box is several lines high and cannot be edited. Its label is set from 8, not 7, to
// sit level with the first line of text.
const DialogTemplate kFile{"File",
                           kWidth,
                           kHeight,
                           {
                               Label("Location:", 8),
                               {kFileLocation, ControlKind::Edit, "", 65, 7, 178, 44, kWholeText},
                           },
                           "filePage"};

// PageTemplate also falls back on this page, so it holds nothing tied to one class of object. The
// labels beside the plain texts are given a position 2 less than the text, as 68 for 70, because
// Label adds 2. With kNoPrefix an ampersand in a shown type is displayed as itself and not taken
// as the mark of an access key.
const DialogTemplate kGeneric{"Generic",
                              kWidth,
                              kHeight,
                              {
                                  Label("Description:", 8, 70),
                                  {kGenericDescription, ControlKind::Edit, "", 80, 7, 163, 56, kWholeText},
                                  Label("Type:", 68, 70),
                                  {kGenericType, ControlKind::Static, "", 80, 70, 163, 8, kNoPrefix},
                                  Label("Type description:", 84, 70),
                                  {kGenericTypeDescription, ControlKind::Static, "", 80, 86, 163, 37, kNoPrefix},
                              },
                              "genericPage"};

// The galleries have nothing to edit yet.
DialogTemplate Placeholder(const char* name) {
  // Centred on the page: 55 units remain on either side of the 140, and 61 above and below the 8.
  return {"Property Page",
          kWidth,
          kHeight,
          {{-1, ControlKind::Static, "TODO: layout property page", 55, 61, 140, 8, kCenter}},
          name};
}
const DialogTemplate kLocalGallery = Placeholder("localGalleryPage");
const DialogTemplate kRemoteGallery = Placeholder("remoteGalleryPage");

// The three lists have no entries here, unlike the fixed lists of the other pages. A combo box's
// height takes in its dropped list, as in Windows dialog templates, which is why the last one may
// reach 73 + 80 = 153 on a page 130 high. The note starts at 155, clear of the boxes, which end at
// 145.
const DialogTemplate kProject{
    "Project",
    kWidth,
    kHeight,
    {
        // Two lines for a long name, and a scroll bar for a longer one.
        Label("Name:", 7, 45),
        {kProjectName, ControlKind::Edit, "", 55, 7, 188, 24, kWholeText},
        Label("Platform:", 37, 45),
        {kProjectPlatform, ControlKind::ComboBox, "", 55, 37, 90, 80, kDropDownList | kSorted | kVScroll},
        Label("CPU Type:", 55, 45),
        {kProjectCpuType, ControlKind::ComboBox, "", 55, 55, 90, 80, kDropDownList | kSorted | kVScroll},
        Label("CPU:", 73, 45),
        {kProjectCpu, ControlKind::ComboBox, "", 55, 73, 90, 80, kDropDownList | kSorted | kVScroll},
        {-1, ControlKind::Static,
         "NOTE: ZW for CE does not currently support modification of these parameters after the project has been "
         "loaded by ZW for CE.",
         155, 39, 88, 60},
    },
    "projectPage"};

// The root key is picked from the list and the rest of the path typed apart from it. Because of
// kSorted, an entry's place on the screen is not its place here: HKEY_CLASSES_ROOT comes before
// HKEY_LOCAL_MACHINE, so a choice has to be matched by its text and not by this order.
const DialogTemplate kRegFileKey{".REG File Key",
                                 kWidth,
                                 kHeight,
                                 {
                                     Label("Predefined Key:", 7),
                                     {kRegKeyPredefinedKey,
                                      ControlKind::ComboBox,
                                      "",
                                      65,
                                      7,
                                      110,
                                      80,
                                      kDropDownList | kSorted | kVScroll,
                                      {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_USERS"}},
                                     Label("Subkey:", 25),
                                     {kRegKeySubkey, ControlKind::Edit, "", 65, 25, 178, 12, kAutoHScroll},
                                 },
                                 "regFileKeyPage"};

// Each type entry pairs the word used in .REG files with the registry's name for the type, and the
// list is sorted when shown. The data box, unlike the boxes with kWholeText, can be edited and
// scrolls sideways.
const DialogTemplate kRegFileValue{
    ".REG File Value",
    kWidth,
    kHeight,
    {
        Label("Name:", 7, 40),
        {kRegValueName, ControlKind::Edit, "", 50, 7, 125, 12, kAutoHScroll},
        {kRegValueDefault, ControlKind::CheckBox, "Default value for key", 50, 22, 125, 10},
        Label("Type:", 37, 40),
        {kRegValueType,
         ControlKind::ComboBox,
         "",
         50,
         37,
         125,
         80,
         kDropDownList | kSorted | kVScroll,
         {"hex - REG_BINARY", "dword - REG_DWORD", "multi_sz - REG_MULTI_SZ", "string - REG_SZ"}},
        Label("Data:", 55, 40),
        {kRegValueData, ControlKind::Edit, "", 50, 55, 193, 68, kMultiLine | kVScroll | kHScroll},
    },
    "regFileValuePage"};

}  // namespace

// The reference stays valid for the life of the program, so a caller need not copy the template.
// It should not be asked for while another source's globals are being initialized, as the
// templates may not be built by then.
const plat::gui::DialogTemplate& zarv::PageTemplate(UINT id) {
  switch (id) {
    case kBibFileEntryPage:
      return kBibFileEntry;
    case kEnvironmentVariablePage:
      return kEnvironmentVariable;
    case kFilePage:
      return kFile;
    case kLocalGalleryPage:
      return kLocalGallery;
    case kProjectPage:
      return kProject;
    case kRegFileKeyPage:
      return kRegFileKey;
    case kRegFileValuePage:
      return kRegFileValue;
    case kRemoteGalleryPage:
      return kRemoteGallery;
    // An id without a case of its own gets the generic page and no error, so a newly added page
    // shows that layout until it has a case here.
    default:
      return kGeneric;
  }
}
