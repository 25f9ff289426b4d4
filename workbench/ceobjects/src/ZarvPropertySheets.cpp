// The sheet classes: each is its caption and its pages.
#include "zarvobjects/ZarvPropertySheets.h"

#include "ZarvPropertyPages.h"

namespace {

// One value for each kind of page a sheet can be given in the table of sheet classes at the end of
// the file. A new value needs its own case in MakePage: without one MakePage returns null, and the
// sheet logic calls its pages without testing for null.
enum class Page {
  Generic,
  File,
  LocalGallery,
  RemoteGallery,
  BibFileFile,
  EnvironmentVar,
  Project,
  RegFileKey,
  RegFileValue
};

// Turns a page kind into a new logic object owned by the caller. The two gallery kinds share one
// logic class and differ only in the page number handed to its constructor, whereas each of the
// other kinds has a class of its own.
std::unique_ptr<CZarvPageLogic> MakePage(Page page) {
  switch (page) {
    case Page::Generic:
      return std::make_unique<CZarvGenericObjectPageLogic>();
    case Page::File:
      return std::make_unique<CZarvGenericFilePageLogic>();
    case Page::LocalGallery:
      return std::make_unique<CZarvGalleryPageLogic>(zarv::kLocalGalleryPage);
    case Page::RemoteGallery:
      return std::make_unique<CZarvGalleryPageLogic>(zarv::kRemoteGalleryPage);
    case Page::BibFileFile:
      return std::make_unique<CZarvBibFileFilePageLogic>();
    case Page::EnvironmentVar:
      return std::make_unique<CZarvEnvironmentVarPageLogic>();
    case Page::Project:
      return std::make_unique<CZarvProjectPageLogic>();
    case Page::RegFileKey:
      return std::make_unique<CZarvRegFileKeyPageLogic>();
    case Page::RegFileValue:
      return std::make_unique<CZarvRegFileValuePageLogic>();
  }
  // All nine enumerators return above, so this is reached only by a value that has no case.
  return nullptr;
}

// The caption's string and the pages after the generic object page, which every sheet has first.
std::unique_ptr<CZarvSheetLogic> Sheet(UINT captionId, std::initializer_list<Page> morePages = {}) {
  std::vector<std::unique_ptr<CZarvPageLogic>> pages;
  // The order of this vector is the order of the tabs and the meaning of every page index. The
  // project sheet, for example, gets the generic object page as 0, the file page as 1 and the
  // project page as 2.
  pages.push_back(MakePage(Page::Generic));
  for (Page page : morePages) pages.push_back(MakePage(page));
  return std::make_unique<CZarvSheetLogic>(captionId, std::move(pages));
}

}  // namespace

// Makes one window for each logic page, in the same order, so that index i means the same page in
// m_pages and in m_logic. The start page and the refused page are both passed on as such indexes.
CZarvObjectPropertySheet::CZarvObjectPropertySheet(std::unique_ptr<CZarvSheetLogic> logic) : m_logic(std::move(logic)) {
  // The loop has to read m_logic: the parameter was moved from in the initialiser list and is null
  // by now.
  for (std::size_t i = 0; i < m_logic->GetPageCount(); ++i)
    m_pages.push_back(zarv::MakePropertyPage(m_logic->GetPage(i)));
}

// A vector does not promise in which order it destroys its elements, so the pages are popped from
// the back one by one. The windows hold references into the logic and must be gone before it is.
CZarvObjectPropertySheet::~CZarvObjectPropertySheet() {
  // The pages go in the reverse order of their making, before the logic they show.
  while (!m_pages.empty()) m_pages.pop_back();
}

CQuvError CZarvObjectPropertySheet::AddAndInitializePropertyPages(CQuvProperty& properties) {
  // Fill comes before everything else because it loads the title and gives the pages the values
  // they show.
  m_logic->Fill(properties);
  setTitle(m_logic->GetTitle());
  // The sheet gets plain pointers; m_pages goes on owning the pages until the destructor.
  for (const auto& page : m_pages) addPage(page.get());
  // Only this page's window is made when the sheet opens; the others when their tabs are chosen.
  setActivePage(static_cast<int>(m_logic->GetStartPage()));
  return CQuvError();
}

// Collects the edited values through the logic, which stops at the first page that refuses. On an
// error newProperties may already hold what the pages before that one wrote, so the caller should
// not take it as complete.
CQuvError CZarvObjectPropertySheet::ExtractPropertiesFromPropertyPages(CQuvProperty& newProperties) {
  CQuvError error = m_logic->Extract(newProperties);
  if (error.IsError()) {
    // The refused page is set only when Extract fails, so it is read only inside this branch. If
    // the project page refuses, the index is 2, and the control is the one that page named in its
    // call to Refuse.
    const std::size_t page = m_logic->GetRefusedPage();
    refuseOn(static_cast<int>(page), m_logic->GetPage(page).GetRefusedControl());
  }
  return error;
}

// clang-format off
#define ZARV_IMPLEMENT_SHEET_CLASS(C, ...)                       \
  C* C::CreateInstance() { return new (std::nothrow) C; }        \
  C::C() : CZarvObjectPropertySheet(Sheet(__VA_ARGS__)) {}       \
  C::~C() = default;
// clang-format on

ZARV_IMPLEMENT_SHEET_CLASS(CZarvBibFilePropertySheet, 35, {Page::File})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvBibFileFilePropertySheet, 200, {Page::BibFileFile})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvCeApplicationComponentPropertySheet, 201)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvCeComponentPropertySheet, 201)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvCeComponentsPropertySheet, 202)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvCeModulePropertySheet, 203)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvCeModulesPropertySheet, 204)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvCePlatformsPropertySheet, 205)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvCesysgenbatFilePropertySheet, 232, {Page::File})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvCommonPropertySheet, 206)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvComplexDependencyPropertySheet, 209)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvDatFilePropertySheet, 207, {Page::File})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvDbFilePropertySheet, 208, {Page::File})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvDependencyPropertySheet, 210)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvDirectoryPropertySheet, 201)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvEnvironmentVarPropertySheet, 211, {Page::EnvironmentVar})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvEnvironmentVarsPropertySheet, 212)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvEtkGalleryPropertySheet, 213)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvFunctionPropertySheet, 214)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvGalleryPropertySheet, 215)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvLocalGalleryPropertySheet, 216, {Page::LocalGallery})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvPlatformPropertySheet, 233)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvProjectbatFilePropertySheet, 234, {Page::File})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvProjectItemsPropertySheet, 217)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvProjectPropertySheet, 218, {Page::File, Page::Project})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvRegFileKeyPropertySheet, 219, {Page::RegFileKey})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvRegFilePropertySheet, 220, {Page::File})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvRegFileValuePropertySheet, 221, {Page::RegFileValue})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvRelationshipPropertySheet, 225)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvRemoteGalleryPropertySheet, 222, {Page::RemoteGallery})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvStrFilePropertySheet, 223, {Page::File})
ZARV_IMPLEMENT_SHEET_CLASS(CZarvThreadPropertySheet, 226)
ZARV_IMPLEMENT_SHEET_CLASS(CZarvWorkspacePropertySheet, 224, {Page::File})
