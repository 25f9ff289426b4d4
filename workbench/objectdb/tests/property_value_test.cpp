#include <gtest/gtest.h>

#include "quvstore/QuvProperty.h"

TEST(QuvPropertyValue, Placeholder) { EXPECT_EQ(CQuvProperty().GetType(), QUV_PROPERTY_TYPE_NULL); }
