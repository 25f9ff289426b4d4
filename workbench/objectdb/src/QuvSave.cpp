// The dump of the whole database as property text, the image list and the transaction
// operations, which are not supported.
#include "QuvDatabaseGuard.h"

namespace {

// An unnamed list holding one entry.
CQuvProperty Holding(const CQuvProperty& entry) {
  CQuvProperty list;
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  list.AddProperty(entry);
  return list;
}

}  // namespace

CQuvError CQuvObjectDatabase::Save(const CString& path, bool overwrite) {
  Guard guard(*this);
  if (!m_open) return quvstore::Failure(quvstore::kDatabaseNotOpen);
  CQuvProperty tree;
  tree.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  m_tables->ForEach([&](CQuvTableDirectory::Entry& directoryEntry) {
    if (!directoryEntry.value) return;
    CQuvProperty table;
    table.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
    table.AddProperty(Holding(directoryEntry.key));
    directoryEntry.value->ForEach([&](CQuvObjectTable::Entry& entry) {
      if (!entry.value) return;
      table.AddProperty(Holding(entry.key));
      CQuvProperty properties;
      if (!entry.value->GetProperties(properties).IsError()) table.AddProperty(properties);
    });
    tree.AddProperty(table);
  });
  // The lock is held until the file is written, so the dump is one consistent state.
  return tree.ToXmlFile(path, overwrite);
}

CQuvError CQuvObjectDatabase::Get16x16ImageList(CImageList*& images) {
  images = &m_images;
  return CQuvError();
}

int CQuvObjectDatabase::GetDefault16x16ImageIndex() { return m_defaultImageIndex; }

CQuvError CQuvObjectDatabase::BeginTransaction() { return CQuvError(QUV_FAILURE); }
CQuvError CQuvObjectDatabase::EndTransaction() { return CQuvError(QUV_FAILURE); }
CQuvError CQuvObjectDatabase::AbortTransaction() { return CQuvError(QUV_FAILURE); }
CQuvError CQuvObjectDatabase::UndoLastTransaction() { return CQuvError(QUV_FAILURE); }
