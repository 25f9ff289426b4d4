// The cell record: content and format of one cell, of a column format, a heading cell or a
// template. Every attribute has an unset value, so that records can be layered: the grid starts
// from a template and merges the stored record and the owner's changes on top.
//
// The widget reads the assembled record of each cell it paints from the cell types' drawing
// (CellTypes.h); it never builds one itself. Pens, fonts and bitmaps are handles of the widget's
// own resource table (0 = none: the black pen, the grid's font, no bitmap).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cellgrid/Types.h"

namespace pw {

class CCellGridCell {
 public:
  // Value kinds.
  static constexpr std::int32_t kKindText = 0;
  static constexpr std::int32_t kKindNumber = 2;

  // Alignment bits.
  static constexpr std::int16_t kAlignLeft = 0x01;
  static constexpr std::int16_t kAlignRight = 0x02;
  static constexpr std::int16_t kAlignCentre = 0x04;
  static constexpr std::int16_t kAlignBottom = 0x10;
  static constexpr std::int16_t kAlignMiddle = 0x20;

  std::int32_t kind = -1;
  std::string text;
  std::string mask;
  std::string altText;  // drawn instead of the text on request; a drop-down list's items, each ended by "\n"
  double number = 0;
  std::int16_t value1 = 0;
  std::int16_t value2 = 2;
  std::int16_t value3 = 0;
  double lowerBound = 0;
  double upperBound = 0;  // with limit kind 1: the in-place edit's maximum text length
  std::int16_t limitKind = -1;
  std::int16_t spare = -1;
  grid::Colour textColour = grid::kNoColour;
  grid::Colour backColour = grid::kNoColour;
  grid::Colour selTextColour = grid::kNoColour;
  grid::Colour selBackColour = grid::kNoColour;
  std::int16_t alignment = -1;
  std::int16_t borderStyle = -1;
  grid::Handle pen = 0;
  grid::Handle font = 0;
  grid::Handle bitmap = 0;
  std::int16_t readOnly = -1;
  std::int32_t typeId = -1;
  std::int32_t typeOptions = -1;
  bool hasUserData = false;
  std::vector<unsigned char> userData;
  std::int32_t joined = 0;
  std::int32_t joinOrigin = 0;
  std::int32_t joinColumn = 0;  // origin: the block's last column; other cells: the origin's column
  std::int32_t joinRow = 0;
  std::int16_t sourceColumn = -1;
  std::int16_t sourceStore = -1;

  void Reset() { *this = CCellGridCell(); }

  void SetText(std::string_view value) { text = value; }
  // Text := the value with 12 significant digits, number := value, kind := number.
  void SetNumber(double value);
  // The text read as a decimal number (leading blanks and a sign allowed; 0 when there is none).
  double GetNumber() const;

  void SetKind(std::int32_t value) { kind = value; }
  void SetAlignment(std::int16_t value) { alignment = value; }
  void SetBorderStyle(std::int16_t value) { borderStyle = value; }
  void SetReadOnly(std::int16_t value) { readOnly = value; }
  void SetTextColour(grid::Colour c) { textColour = c; }
  void SetBackColour(grid::Colour c) { backColour = c; }
  void SetSelTextColour(grid::Colour c) { selTextColour = c; }
  void SetSelBackColour(grid::Colour c) { selBackColour = c; }
  std::int16_t GetSourceColumn() const { return sourceColumn; }
  std::int16_t GetSourceStore() const { return sourceStore; }
  void SetUserData(const void* data, std::size_t size);

  // The record's copy rule: every field, except that the number and value attributes come only
  // from a source whose kind is set and the join fields only from a joined source.
  void Copy(const CCellGridCell& source);
  // Only the fields that are set in the source.
  void Merge(const CCellGridCell& source);

 private:
  void TakeUserData(const CCellGridCell& source);
  void TakeValue(const CCellGridCell& source);
  void TakeJoin(const CCellGridCell& source);
};

}  // namespace pw
