// The texts of the ODBC agent that need no data source: the statement prefix, the rewrite of a
// procedure call with literal arguments, value checks of positioned edits, and how values appear
// in a row reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plat/odbc.h"

namespace pw {

// What a statement prefix did not choose: the database's detected value is taken.
inline constexpr int32_t kTypeNotGiven = 99;

struct TStatementTypes {
  int32_t Concurrency = kTypeNotGiven;
  int32_t CursorType = kTypeNotGiven;
};

// Takes an optional prefix off Sql (trimmed): a concurrency word (readonly, lock, rowver, values)
// and then a cursor word (forward, static, keyset, dynamic), in any case.
TStatementTypes ParseTypes(std::string& Sql);

// One parameter of a rewritten procedure call.
enum class TParamKind : uint8_t { Return = 0, Input = 1, InputOutput = 2, Output = 3 };
enum class TParamState : uint8_t { Value, Null, Default };
struct TParamSlot {
  TParamKind Kind = TParamKind::Input;
  TParamState State = TParamState::Value;
  std::string Value;
  bool IsOutput() const { return Kind != TParamKind::Input; }
};
inline constexpr std::size_t kMaxParamSlots = 25;

// Rewrites "{call p(1, 'a\,b', ?x, NULL)}" and "{?=call p(...)}" into a call with one marker per
// argument and fills Slots (at most 25, the return value included; further arguments are dropped).
// Any other statement is only trimmed. Colons are left as they are.
void MassageSQL(std::string& Sql, std::vector<TParamSlot>& Slots);
// One pair of enclosing quotes removed, at most 254 characters kept.
std::string CleanParamValue(const std::string& Value);

// Trailing zeros of a timestamp's fraction dropped, and the period when nothing is left of it.
std::string FormatTimeStamp(std::string Text);
// A floating value with at most 15 significant digits, in fixed notation for 0 and for magnitudes
// from 0.00001 with up to 15 digits before the point, else as mantissa "E" exponent.
std::string FormatFloat(double Value);

// Checks an edited value against its column and gives what is stored: nullopt for NULL, else the
// value without its quotes in a form every driver takes (numbers in decimal, dates yyyy-mm-dd,
// times hh:mm:ss, timestamps yyyy-mm-dd hh:mm:ss, characters without trailing blanks). A value
// that does not fit the column raises Exception with the reply's message.
std::optional<std::string> CheckColumnValue(const plat::TColumn& Column, const std::string& Value);

// One item of a positioned edit's value list: the column as the client wrote it, and its value.
struct TValueItem {
  std::string Column;
  std::string Value;
};
// The items of "column=value,..." (a comma after a backslash belongs to the value).
std::vector<TValueItem> ParseValueList(std::string List);

}  // namespace pw
