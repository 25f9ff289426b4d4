/*
 * Converts a LOGFONT to a property list and back, and checks what survives. One sample font feeds
 * most tests: it is turned into a list with a named child for each field, optionally written as
 * text and read again, and then filled into a second LOGFONT. Damaged lists show how the way back
 * treats absent, mistyped or oversized values, and null pointers have to be refused in both
 * directions.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "quvstore/QuvFont.h"

namespace {

// Nearly all fields hold different non-zero values, so two fields swapped in the conversion would
// show. The initializer zeroes the whole structure, including the face name's bytes after its
// terminator, which the byte comparison of the round trip relies on.
LOGFONT SampleFont() {
  LOGFONT font{};
  font.lfHeight = -13;
  font.lfWidth = 7;
  font.lfEscapement = 900;
  font.lfOrientation = -900;
  font.lfWeight = 700;
  font.lfItalic = 1;
  font.lfUnderline = 2;
  font.lfStrikeOut = 3;
  font.lfCharSet = 255;
  font.lfOutPrecision = 4;
  font.lfClipPrecision = 5;
  font.lfQuality = 6;
  font.lfPitchAndFamily = 0x31;
  std::strcpy(font.lfFaceName, "Courier New");
  return font;
}

}  // namespace

TEST(QuvFont, LanguageIdentifierStaysZero) {
  EXPECT_EQ(QuvGetLanguageID(), 0u);
  // Setting is accepted but has no effect on what is read back.
  QuvSetLanguageID(1033);
  EXPECT_EQ(QuvGetLanguageID(), 0u);
}

TEST(QuvFont, RoundTripThroughTheListAndItsText) {
  LOGFONT font = SampleFont();
  // Starts with a name and a value, both of which the conversion has to replace.
  CQuvProperty property("stale", 5);
  ASSERT_FALSE(QuvPropertyFromLOGFONT(&font, property).IsError());
  EXPECT_EQ(property.GetName(), "");
  ASSERT_EQ(property.GetType(), QUV_PROPERTY_TYPE_PROPERTY_LIST);
  EXPECT_EQ(property.GetInt32("Height"), -13);
  EXPECT_EQ(property.GetInt32("Weight"), 700);
  EXPECT_EQ(property.GetInt32("Italic"), 1);
  EXPECT_EQ(property.GetInt32("Character Set"), 255);  // bytes widen without sign
  EXPECT_EQ(property.GetString("Face Name"), "Courier New");

  // The children are held and written in name order.
  const char* order[] = {"Character Set", "Clip Precision", "Escapement",       "Face Name", "Height",     "Italic",
                         "Orientation",   "Out Precision",  "Pitch and Family", "Quality",   "Strike Out", "Underline",
                         "Weight",        "Width"};
  ASSERT_EQ(property.GetCount(), 14u);
  for (unsigned i = 0; i < 14; ++i) EXPECT_EQ(property.GetPropertyPointer(i)->GetName(), order[i]);

  // The settings keep the font as property text.
  CQuvProperty read;
  CString text = property.ToXml(0);
  ASSERT_FALSE(read.FromXml(text.data(), text.size(), 1).IsError());
  LOGFONT back;
  // Fills the target with a non-zero pattern, so any byte the conversion fails to write makes the
  // comparison below fail.
  std::memset(&back, 0x5A, sizeof back);
  ASSERT_FALSE(QuvLOGFONTFromProperty(read, &back).IsError());
  EXPECT_EQ(std::memcmp(&back, &font, sizeof font), 0);
}

TEST(QuvFont, MissingAndMistypedFieldsReadZero) {
  LOGFONT font = SampleFont();
  CQuvProperty property;
  ASSERT_FALSE(QuvPropertyFromLOGFONT(&font, property).IsError());
  property.RemoveProperty("Weight");
  // A string is not parsed as a number, so the height reads 0 and not -13.
  property.AddProperty(CQuvProperty("Height", CString("-13")));
  // 257 is 0x101; stored in a byte field, it leaves 1.
  property.AddProperty(CQuvProperty("Italic", 257));
  property.AddProperty(CQuvProperty("Face Name", CString(40, 'x')));
  LOGFONT back;
  ASSERT_FALSE(QuvLOGFONTFromProperty(property, &back).IsError());
  EXPECT_EQ(back.lfWeight, 0);
  EXPECT_EQ(back.lfHeight, 0);
  EXPECT_EQ(back.lfItalic, 1);  // the low 8 bits
  // Of the 40 characters 31 are kept, as the 32nd place of the array is needed for the terminator.
  EXPECT_EQ(CString(back.lfFaceName), CString(31, 'x'));
  EXPECT_EQ(back.lfWidth, 7);

  // Not a list: only the property's own name can be found.
  CQuvProperty weight("Weight", 400);
  ASSERT_FALSE(QuvLOGFONTFromProperty(weight, &back).IsError());
  EXPECT_EQ(back.lfWeight, 400);
  EXPECT_EQ(back.lfHeight, 0);
  EXPECT_EQ(back.lfFaceName[0], '\0');
}

TEST(QuvFont, NullFont) {
  CQuvProperty property("keep", 1);
  CQuvError e = QuvPropertyFromLOGFONT(nullptr, property);
  EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE);
  // The error carries a code but no text, and the property passed in keeps its name and value.
  EXPECT_EQ(CString(e), "");
  EXPECT_EQ(property.GetName(), "keep");
  EXPECT_EQ(property.GetInt32(), 1);
  EXPECT_EQ(QuvLOGFONTFromProperty(property, nullptr).GetErrorCode(), QUV_FAILURE);
}

TEST(QuvFont, FaceNameWithoutTerminator) {
  LOGFONT font = SampleFont();
  std::memset(font.lfFaceName, 'y', sizeof font.lfFaceName);
  CQuvProperty property;
  ASSERT_FALSE(QuvPropertyFromLOGFONT(&font, property).IsError());
  // All LF_FACESIZE characters are taken and reading stops at the end of the array, although no
  // terminator follows.
  EXPECT_EQ(property.GetString("Face Name"), CString(LF_FACESIZE, 'y'));
}
