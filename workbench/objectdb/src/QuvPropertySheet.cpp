/*
 * Runs a property sheet that edits one stored object, from loading its properties into pages to
 * writing the changes to the object database. Create keeps an old and a new copy of the
 * properties, has the pages built and links them to the sheet. On confirmation, applyPages
 * collects the values of the created pages, and each page's OnApply then calls ApplyChanges on the
 * shared sheet. The first such call extracts the values and updates the object, and later calls in
 * the same round get its remembered result.
 */
#include "quvstore/QuvPropertySheet.h"

#include "QuvStoreInternal.h"
#include "QuvStoreStringIds.h"
#include "plat/gui/app.h"
#include "quvstore/QuvObjectDatabase.h"
#include "quvutil/QuvDialogs.h"

using namespace quvstore::strings;

// ---- the sheet ---------------------------------------------------------------------------------------

CQuvObjectPropertySheet::CQuvObjectPropertySheet() = default;
CQuvObjectPropertySheet::~CQuvObjectPropertySheet() = default;

CQuvError CQuvObjectPropertySheet::Create(CQuvProperty& properties, bool readOnly) {
  m_oldProperties = properties;
  m_newProperties = properties;
  m_readOnly = readOnly;
  CQuvError error = AddAndInitializePropertyPages(properties);
  if (error.IsError()) return error;
  // The link can be set only once the pages exist. A page without it refuses to apply and hands
  // out empty properties.
  for (int i = 0; i < pageCount(); ++i)
    if (auto* p = dynamic_cast<CQuvObjectPropertyPage*>(page(i))) p->m_sheet = this;
  return CQuvError();
}

// After a failed update this still gives the values last extracted, not the stored ones.
void CQuvObjectPropertySheet::GetNewObjectProperties(CQuvProperty& properties) { properties = m_newProperties; }

// Both base versions fail, so without a replacement for this one Create returns an error.
CQuvError CQuvObjectPropertySheet::AddAndInitializePropertyPages(CQuvProperty&) { return CQuvError(QUV_FAILURE); }
CQuvError CQuvObjectPropertySheet::ExtractPropertiesFromPropertyPages(CQuvProperty&) { return CQuvError(QUV_FAILURE); }

bool CQuvObjectPropertySheet::applyPages() {
  // An earlier confirmation that wrote the object but stayed open: the object now goes by the key
  // that write gave it.
  if (m_written) m_oldProperties = m_newProperties;
  // Cleared so that the old key advances only after a successful write. If A was saved as B and a
  // change to C then fails, the next attempt still updates B.
  m_written = false;
  m_applied = false;
  m_applyResult = FALSE;
  // Every page that exists gives up its values before anything is extracted, so that the one
  // extraction sees them all.
  for (int i = 0; i < pageCount(); ++i)
    if (page(i)->created()) page(i)->updateData(true);
  return PropertySheet::applyPages();
}

BOOL CQuvObjectPropertySheet::ApplyChanges() {
  if (m_applied) return m_applyResult;
  // Set before the work starts, so a failure is remembered too: with three pages, the user sees
  // one message, not three.
  m_applied = true;
  m_applyResult = FALSE;
  CQuvError error = ExtractPropertiesFromPropertyPages(m_newProperties);
  if (error.IsError()) {
    QuvShowAppError(static_cast<const char*>(error), MB_ICONEXCLAMATION, nullptr, 0);
    return FALSE;
  }
  plat::gui::WaitCursor wait;
  CQuvObjectDatabase* db = QuvGetObjectDatabase();
  CQuvProperty newKey;
  // Without a database this becomes an ordinary failure, reported by the general branch below.
  error = db ? db->UpdateObject(m_oldProperties, m_newProperties, newKey, true) : CQuvError(QUV_FAILURE);
  if (error == QUV_ALREADY_EXISTS) {
    CString description;
    if (!db || db->GetObjectShortUserDescription(m_newProperties, description).IsError() || description.empty())
      description = LoadStoreString(kUnknown);
    QuvShowAppError(LoadStoreString(kSimilarObject) + ", \"" + description + "\", " + LoadStoreString(kAlreadyExists) +
                        ". " + LoadStoreString(kSelectDifferentKey) + ".",
                    MB_ICONEXCLAMATION, nullptr, 0);
    return FALSE;
  }
  if (error.IsError()) {
    QuvShowAppError(
        QuvChainErrorMessageNormal(LoadStoreString(kFailedToUpdate) + ".", static_cast<const char*>(error)),
        MB_ICONEXCLAMATION, nullptr, 0);
    return FALSE;
  }
  m_written = true;
  m_applyResult = TRUE;
  return TRUE;
}

// ---- pages -------------------------------------------------------------------------------------------

const plat::gui::DialogTemplate& CQuvObjectPropertyPage::DefaultTemplate() {
  static const plat::gui::DialogTemplate t{
      "Property Page", 195, 127, {{-1, plat::gui::ControlKind::Static, "TODO: layout property page", 53, 59, 90, 8}}};
  return t;
}

CQuvObjectPropertyPage::CQuvObjectPropertyPage() : PropertyPage(DefaultTemplate()) {}
CQuvObjectPropertyPage::CQuvObjectPropertyPage(plat::gui::DialogTemplate dialogTemplate, std::string caption)
    : PropertyPage(std::move(dialogTemplate), std::move(caption)) {}
CQuvObjectPropertyPage::~CQuvObjectPropertyPage() = default;

void CQuvObjectPropertyPage::DoDataExchange(plat::gui::DataExchange&) {}

BOOL CQuvObjectPropertyPage::OnInitDialog() {
  updateData(false);
  // Runs after the controls are filled. Only enabled controls with a tab stop are disabled, so the
  // rest keep their look.
  if (m_sheet && m_sheet->IsReadOnly()) {
    plat::gui::Controls& c = controls();
    for (int id : c.ids()) {
      const plat::gui::ControlTemplate* t = c.templateOf(id);
      if (t && plat::gui::hasTabStop(*t) && c.enabled(id)) c.enable(id, false);
    }
    cancelToClose();
  }
  return TRUE;
}

BOOL CQuvObjectPropertyPage::OnApply() {
  updateData(true);  // its outcome does not count
  if (!m_sheet) return FALSE;
  // Success without a write lets a read-only sheet be confirmed.
  if (m_sheet->IsReadOnly()) return TRUE;
  return m_sheet->ApplyChanges();
}

CQuvProperty CQuvObjectPropertyPage::GetOldObjectProperties() const {
  return m_sheet ? m_sheet->OldProperties() : CQuvProperty();
}

CQuvProperty CQuvObjectPropertyPage::GetNewObjectProperties() const {
  return m_sheet ? m_sheet->NewProperties() : CQuvProperty();
}
