// Threads that register themselves with the database, so that it can name them.
#include "QuvDatabaseGuard.h"

CQuvError CQuvObjectDatabase::RegisterThread(const CQuvProperty& threadProperties) {
  Guard guard(*this);
  if (!m_open) return quvstore::Failure(quvstore::kDatabaseNotOpen);
  CQuvProperty key;
  return InsertObject(threadProperties, key, true, false);
}

CQuvError CQuvObjectDatabase::UnregisterThread() {
  Guard guard(*this);
  if (!m_open) return quvstore::Failure(quvstore::kDatabaseNotOpen);
  return DeleteObjectWithoutCheckingRelationships(ThreadKeyFromThreadId(GetCurrentThreadId()));
}
