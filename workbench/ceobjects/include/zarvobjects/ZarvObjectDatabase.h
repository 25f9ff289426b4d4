// The object database of the CE object model: the process's one CQuvObjectDatabase, which knows
// the schema of the CE build concepts (three relationships and 29 classes, all implemented by
// this library) and starts with the objects every workspace holds.
#pragma once

#include "quvstore/QuvObjectDatabase.h"

class CZarvObjectDatabase : public CQuvObjectDatabase {
 public:
  // Closed; becomes the process database.
  CZarvObjectDatabase();
  ~CZarvObjectDatabase() override;

  // Opens the base database with the parameters (the object database's: "Class Table",
  // "Thread Table" and the thread and relationship sheets), registers the relationships and the
  // classes, and inserts the workspace, the gallery root with the ETK gallery, and the ETK
  // project's platform, module, component and environment-variable collections under it. Stops at
  // the first failure and answers it; what was done before stays.
  CQuvError Create(const CQuvProperty& parameters, CQuvObjectDatabaseListener* listener) override;

 private:
  friend struct ZarvObjectDatabaseTestAccess;

  // The three relationship records, in the order they are registered; always succeeds.
  CQuvError GetRelationships(CQuvProperty& relationships);
  // The 29 class records, in the order they are registered; always succeeds.
  CQuvError GetClassProperties(CQuvProperty& classes);
};
