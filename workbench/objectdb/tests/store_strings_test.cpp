#include <gtest/gtest.h>

#include "QuvStoreInternal.h"

TEST(QuvStoreStrings, LoadsFromItsOwnTable) {
  EXPECT_EQ(LoadStoreString(2), "String");
  EXPECT_EQ(LoadStoreString(12), "Property List");
  EXPECT_EQ(LoadStoreString(106), "is missing \"Value\" attribute");
  EXPECT_EQ(LoadStoreString(999), "-INTERNAL ERROR- Could not load string 999 from module QUVSTORE.DLL.");
  // The module handle is kept after the first load.
  EXPECT_NE(g_StoreModuleInformation.GetModuleHandle(), nullptr);
}
