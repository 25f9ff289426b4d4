/*
 * Checks how one cell record takes over another, how it is reset, and how it turns numbers into
 * text and back. Most fields use -1 for "not set", and the tests rest on that difference: Merge
 * skips unset fields, while Copy takes them over as unset. The merge test runs through a table
 * with one entry for each field or group of fields, comparing whole records, so that a change to
 * some other field shows as well.
 */
#include <gtest/gtest.h>

#include <functional>

#include "cellgrid/Cell.h"

namespace {

using pw::CCellGridCell;

// A target whose every field is set to something no source below uses.
CCellGridCell Filled() {
  // Fields where 0 is a real value, such as kind, limitKind and readOnly, are set to 0 here, so a
  // merge that took 0 for "not set" would show. The join and source fields stay unset.
  CCellGridCell c;
  c.kind = 0;
  c.text = "target";
  c.mask = "000";
  c.altText = "alt";
  c.number = 7;
  c.value1 = 11;
  c.value2 = 12;
  c.value3 = 13;
  c.lowerBound = 1;
  c.upperBound = 9;
  c.limitKind = 0;
  c.spare = 5;
  c.textColour = c.backColour = c.selTextColour = c.selBackColour = 0x123456;
  c.alignment = 1;
  c.borderStyle = 12;
  c.pen = c.font = c.bitmap = 99;
  c.readOnly = 0;
  c.typeId = 0;
  c.typeOptions = 0;
  c.SetUserData("abc", 3);
  return c;
}

bool SameRecord(const CCellGridCell& a, const CCellGridCell& b) {
  // Compares field by field. A new field must be added here too, or a merge that loses it would
  // pass unnoticed.
  return a.kind == b.kind && a.text == b.text && a.mask == b.mask && a.altText == b.altText && a.number == b.number &&
         a.value1 == b.value1 && a.value2 == b.value2 && a.value3 == b.value3 && a.lowerBound == b.lowerBound &&
         a.upperBound == b.upperBound && a.limitKind == b.limitKind && a.spare == b.spare &&
         a.textColour == b.textColour && a.backColour == b.backColour && a.selTextColour == b.selTextColour &&
         a.selBackColour == b.selBackColour && a.alignment == b.alignment && a.borderStyle == b.borderStyle &&
         a.pen == b.pen && a.font == b.font && a.bitmap == b.bitmap && a.readOnly == b.readOnly &&
         a.typeId == b.typeId && a.typeOptions == b.typeOptions && a.hasUserData == b.hasUserData &&
         a.userData == b.userData && a.joined == b.joined && a.joinOrigin == b.joinOrigin &&
         a.joinColumn == b.joinColumn && a.joinRow == b.joinRow && a.sourceColumn == b.sourceColumn &&
         a.sourceStore == b.sourceStore;
}

// Each case sets one field (or a group that travels together) in a source record.
struct FieldCase {
  const char* name;
  std::function<void(CCellGridCell&)> set;
};

const FieldCase kFields[] = {
    {"text", [](CCellGridCell& c) { c.text = "new"; }},
    {"mask", [](CCellGridCell& c) { c.mask = "99"; }},
    {"alternate text", [](CCellGridCell& c) { c.altText = "x\n"; }},
    {"kind with number and values",
     [](CCellGridCell& c) {
       // The number and the three values count only together with a kind. Here value2 is 0, where
       // an unset record has 2, so the merge has to carry a zero across.
       c.kind = 2;
       c.number = 3.5;
       c.value1 = 1;
       c.value2 = 0;
       c.value3 = 4;
     }},
    {"limit kind with bounds",
     [](CCellGridCell& c) {
       // The bounds likewise come with their kind, so all three are set together.
       c.limitKind = 1;
       c.lowerBound = 2;
       c.upperBound = 20;
     }},
    {"spare", [](CCellGridCell& c) { c.spare = 3; }},
    {"text colour", [](CCellGridCell& c) { c.textColour = 0; }},
    {"background", [](CCellGridCell& c) { c.backColour = 0xFF; }},
    {"selected text", [](CCellGridCell& c) { c.selTextColour = 1; }},
    {"selected background", [](CCellGridCell& c) { c.selBackColour = 2; }},
    {"alignment", [](CCellGridCell& c) { c.alignment = 0x24; }},
    {"border", [](CCellGridCell& c) { c.borderStyle = 0; }},
    {"pen", [](CCellGridCell& c) { c.pen = 3; }},
    {"font", [](CCellGridCell& c) { c.font = 4; }},
    {"bitmap", [](CCellGridCell& c) { c.bitmap = 5; }},
    {"read-only", [](CCellGridCell& c) { c.readOnly = 1; }},
    {"type id", [](CCellGridCell& c) { c.typeId = 6; }},
    {"type options", [](CCellGridCell& c) { c.typeOptions = 0x1000; }},
    {"source column", [](CCellGridCell& c) { c.sourceColumn = 2; }},
    {"source store", [](CCellGridCell& c) { c.sourceStore = 1; }},
    {"user data", [](CCellGridCell& c) { c.SetUserData("zz", 2); }},
    {"join",
     [](CCellGridCell& c) {
       // The four join fields are set as one group, matching a source that is itself joined.
       c.joined = 1;
       c.joinOrigin = 1;
       c.joinColumn = 3;
       c.joinRow = 4;
     }},
};

TEST(CellRecord, MergeTakesExactlyTheFieldsSetInTheSource) {
  for (const FieldCase& f : kFields) {
    CCellGridCell source, expected = Filled(), target = Filled();
    f.set(source);
    // The same change goes into a full record to make the expected result: the target must differ
    // from Filled() in this field and nowhere else.
    f.set(expected);
    target.Merge(source);
    EXPECT_TRUE(SameRecord(target, expected)) << f.name;
  }
  // An unset record changes nothing: colours of -1 are no colours.
  CCellGridCell target = Filled();
  // Merging a fresh record must leave every field alone, user data included.
  target.Merge(CCellGridCell());
  EXPECT_TRUE(SameRecord(target, Filled()));

  // A text without a kind brings no number.
  CCellGridCell textOnly;
  textOnly.text = "12";
  // The 99 must be ignored because kind is still unset; the target keeps its 7.
  textOnly.number = 99;
  target = Filled();
  target.Merge(textOnly);
  EXPECT_EQ(target.text, "12");
  EXPECT_EQ(target.kind, 0);
  EXPECT_EQ(target.number, 7);
}

TEST(CellRecord, CopyTakesValuesOnlyWithAKindAndJoinsOnlyFromAJoinedSource) {
  CCellGridCell source;  // kind unset, not joined, no user data
  source.text = "s";
  source.number = 42;
  source.value2 = 9;
  CCellGridCell target = Filled();
  target.joined = 1;
  // Column 8 marks the target's own join, so the test can see whether the copy touches it.
  target.joinColumn = 8;
  target.Copy(source);
  EXPECT_EQ(target.text, "s");
  // The kind itself is copied as unset although the number stays, so 7 remains in a record that no
  // longer has a kind.
  EXPECT_EQ(target.kind, -1);
  EXPECT_EQ(target.number, 7) << "the value fields stay without a kind";
  EXPECT_EQ(target.value2, 12);
  EXPECT_EQ(target.joined, 1) << "a record that is not joined leaves the join alone";
  EXPECT_EQ(target.joinColumn, 8);
  EXPECT_FALSE(target.hasUserData) << "the target's user data is freed";
  EXPECT_TRUE(target.userData.empty());
  EXPECT_EQ(target.textColour, pw::grid::kNoColour) << "unset fields are copied as unset";

  // The same target is copied into again, now from a source with a kind and a join, and this time
  // 42, 9 and column 1 do arrive.
  source.kind = 2;
  source.joined = 1;
  source.joinOrigin = 0;
  source.joinColumn = 1;
  source.SetUserData("xy", 2);
  target.Copy(source);
  EXPECT_EQ(target.number, 42);
  EXPECT_EQ(target.value2, 9);
  EXPECT_EQ(target.joinColumn, 1);
  ASSERT_TRUE(target.hasUserData);
  EXPECT_EQ(std::string(target.userData.begin(), target.userData.end()), "xy");
  // Changing the source afterwards shows whether the two records share their bytes.
  source.userData[0] = 'q';
  EXPECT_EQ(target.userData[0], 'x') << "user data is copied by value";
}

TEST(CellRecord, ResetRestoresTheUnsetValues) {
  CCellGridCell c = Filled();
  c.joined = 1;
  c.Reset();
  EXPECT_EQ(c.value1, 0);
  // The unset value2 is 2, not 0 like its two neighbours.
  EXPECT_EQ(c.value2, 2);
  EXPECT_EQ(c.value3, 0);
  EXPECT_EQ(c.limitKind, -1);
  EXPECT_EQ(c.spare, -1);
  EXPECT_EQ(c.alignment, -1);
  EXPECT_EQ(c.borderStyle, -1);
  EXPECT_EQ(c.readOnly, -1);
  EXPECT_EQ(c.sourceColumn, -1);
  EXPECT_EQ(c.sourceStore, -1);
  EXPECT_EQ(c.kind, -1);
  EXPECT_EQ(c.typeId, -1);
  EXPECT_EQ(c.joined, 0);
  EXPECT_FALSE(c.hasUserData);
  EXPECT_TRUE(c.text.empty() && c.mask.empty() && c.altText.empty());
}

TEST(CellRecord, NumbersAsText) {
  struct Case {
    double value;
    const char* text;
  };
  // The text keeps twelve significant digits, so 1/3 ends after twelve 3s and a 15-digit number
  // turns to exponent form. The number field keeps the full value.
  for (const Case& c : {Case{1, "1"}, Case{0, "0"}, Case{-2.5, "-2.5"}, Case{1.0 / 3, "0.333333333333"},
                        Case{123456789012345.0, "1.23456789012e+14"}, Case{1e-7, "1e-07"}}) {
    CCellGridCell cell;
    cell.SetNumber(c.value);
    EXPECT_EQ(cell.text, c.text);
    EXPECT_EQ(cell.kind, CCellGridCell::kKindNumber);
    EXPECT_EQ(cell.number, c.value);
  }
  struct Parse {
    const char* text;
    double number;
  };
  // The number is read from the start of the text: leading blanks are skipped and reading stops at
  // the first character that does not fit, so "1e3x" gives 1000. With nothing to read the result
  // is 0.
  for (const Parse& p : {Parse{"42", 42}, Parse{"  -3.25", -3.25}, Parse{"+7", 7}, Parse{"1e3x", 1000}, Parse{"", 0},
                         Parse{"abc", 0}, Parse{"--1", 0}, Parse{".5", 0.5}}) {
    CCellGridCell cell;
    cell.text = p.text;
    EXPECT_EQ(cell.GetNumber(), p.number) << p.text;
  }
}

}  // namespace
