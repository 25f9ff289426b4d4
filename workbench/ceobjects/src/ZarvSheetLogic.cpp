// The sheets' logic and the pages every sheet shares: the generic object page, the generic file
// page and the gallery placeholders.
#include "zarvobjects/ZarvSheetLogic.h"

#include "ZarvObjectsInternal.h"
#include "quvstore/QuvObjectReference.h"
#include "zarvobjects/ZarvVocabulary.h"

CZarvPageLogic::~CZarvPageLogic() = default;

// The default for pages that only show values: it changes nothing and reports success, so the
// sheet goes on to the next page.
CQuvError CZarvPageLogic::Extract(CQuvProperty&) { return CQuvError(); }

// Does nothing by default; a page overrides it when it has work to do once the new values are
// applied.
void CZarvPageLogic::AfterApply(const CQuvProperty&, const CQuvProperty&) {}

// Records the control at fault and makes the error in one step, so that a page can return the
// result directly from its Extract. The sheet reads the control afterwards.
CQuvError CZarvPageLogic::Refuse(const CString& text, int control) {
  m_refusedControl = control;
  return CQuvError(QUV_FAILURE, text.c_str());
}

CQuvError CZarvPageLogic::Refuse(UINT textId, int control) { return Refuse(ZarvObjectsLoadString(textId), control); }

namespace {

// A class-record property shown on a page: its text when the record has it, else "None available".
CString ClassText(const CQuvProperty& record, const CString& name) {
  // Only a missing property gives the fallback; one that is present but empty is shown as empty.
  return record.GetPropertyPointer(name) ? record.GetString(name)
                                         : ZarvObjectsLoadString(zarv::strings::kNoneAvailable);
}

}  // namespace

void CZarvGenericObjectPageLogic::Fill(const CQuvProperty& objectProperties) {
  CQuvObjectReference reference(objectProperties);
  m_description = reference.GetShortUserDescription();
  CQuvProperty record;
  // After a failed lookup the record is emptied, so that both texts below fall back to "None
  // available" instead of showing part of a record.
  if (reference.GetClassProperties(record).IsError()) record.Clear();
  m_className = ClassText(record, g_cUserPresentableName);
  m_classDescription = ClassText(record, g_cDescription);
}

void CZarvGenericFilePageLogic::Fill(const CQuvProperty& objectProperties) {
  // The presence of the path decides, not its content. An object without one is shown as untitled.
  if (objectProperties.GetPropertyPointer(g_cPath)) {
    m_location = objectProperties.GetString(g_cPath);
    return;
  }
  CQuvProperty record;
  // The error is not looked at: a record without an extension simply leads to the plain "Untitled"
  // below.
  CQuvObjectReference(objectProperties).GetClassProperties(record);
  const CQuvProperty* extension = record.GetPropertyPointer(g_cFileExtension);
  // An extension of ".zvp" gives 'Untitled.zvp', single quotes included; without an extension the
  // word stands unquoted.
  m_location = extension ? "'Untitled" + extension->GetString() + "'" : CString("Untitled");
}

CZarvSheetLogic::CZarvSheetLogic(UINT captionId, std::vector<std::unique_ptr<CZarvPageLogic>> pages)
    : m_captionId(captionId), m_pages(std::move(pages)) {}

CZarvSheetLogic::~CZarvSheetLogic() = default;

// Loads the title and fills every page from the same properties, in tab order.
void CZarvSheetLogic::Fill(const CQuvProperty& objectProperties) {
  m_title = ZarvObjectsLoadString(m_captionId);
  for (const auto& page : m_pages) page->Fill(objectProperties);
}

// Asks the pages in order and stops at the first error, so later pages are not asked and what
// earlier pages wrote stays in newProperties. On success m_refusedPage keeps its former value.
CQuvError CZarvSheetLogic::Extract(CQuvProperty& newProperties) {
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    CQuvError error = m_pages[i]->Extract(newProperties);
    if (error.IsError()) {
      m_refusedPage = i;
      return error;
    }
  }
  return CQuvError();
}

void CZarvSheetLogic::AfterApply(const CQuvProperty& oldProperties, const CQuvProperty& newProperties) {
  for (const auto& page : m_pages) page->AfterApply(oldProperties, newProperties);
}
