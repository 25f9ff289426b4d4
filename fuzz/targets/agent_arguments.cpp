// The arguments of the agents' commands as a client writes them: the file agent's names, offsets
// and lengths, the ODBC agent's statement prefixes, procedure calls and value lists, and the words
// the message-queue and print agents read (numbers, control codes, output file names). The first
// byte chooses the reader; the rest is the argument text.
#include <array>

#include "fuzz_support.h"
#include "pw/Exception.h"
#include "pw/FileArgs.h"
#include "pw/OdbcText.h"
#include "pw/PrintAgent.h"
#include "pw/Strings.h"

namespace {

void FileArguments(std::uint8_t which, std::string_view text) {
  switch (which % 5) {
    case 0:
      try {
        pw::TOpenArguments open = pw::ParseOpenArguments(text);
        FUZZ_CHECK(!open.Alias.empty() && !open.FileName.empty());
      } catch (const pw::EFileArgument&) {
      }
      break;
    case 1:
      try {
        pw::TTwoFileNames names = pw::ParseTwoFileNames(text);
        FUZZ_CHECK(names.Source.size() + names.Target.size() <= text.size());
      } catch (const pw::EFileArgument&) {
      }
      break;
    case 2: {
      pw::TFileOffset offset;
      if (pw::ParseOffset(text, offset) && offset.Origin == pw::TOffsetOrigin::End) FUZZ_CHECK(offset.Offset <= 0);
      break;
    }
    case 3: {
      std::int64_t offset = -1;
      bool current = false;
      if (pw::ParseViewOffset(text, offset, current) && !current) FUZZ_CHECK(offset >= 0);
      break;
    }
    case 4:
      try {
        const int length = pw::ParseReadLength(text, 4096);
        FUZZ_CHECK(length >= 1 && length <= 4096);
      } catch (const pw::EFileArgument&) {
      }
      break;
  }
}

// The C types a result column is held in.
constexpr std::array<SQLSMALLINT, 16> kColumnTypes = {
    SQL_C_CHAR,    SQL_C_DOUBLE,   SQL_C_FLOAT,     SQL_C_SLONG,     SQL_C_ULONG,          SQL_C_SSHORT,
    SQL_C_USHORT,  SQL_C_STINYINT, SQL_C_UTINYINT,  SQL_C_BIT,       SQL_C_TYPE_DATE,      SQL_C_TYPE_TIME,
    SQL_C_TYPE_TIMESTAMP, SQL_C_BINARY, SQL_C_SBIGINT, SQL_C_UBIGINT};

void OdbcArguments(std::uint8_t which, fuzz::Input& input) {
  switch (which % 5) {
    case 0: {
      std::string sql(input.rest());
      pw::ParseTypes(sql);
      break;
    }
    case 1: {
      std::string sql(input.rest());
      std::vector<pw::TParamSlot> slots;
      pw::MassageSQL(sql, slots);
      FUZZ_CHECK(slots.size() <= pw::kMaxParamSlots);
      break;
    }
    case 2: {
      std::string list(input.rest());
      for (const pw::TValueItem& item : pw::ParseValueList(list))
        FUZZ_CHECK(item.Column.size() + item.Value.size() <= list.size());
      break;
    }
    case 3: {
      plat::TColumn column;
      column.cType = kColumnTypes[input.byte() % kColumnTypes.size()];
      column.size = input.byte();
      column.decimalDigits = static_cast<SQLSMALLINT>(input.byte() % 16);
      column.isUnsigned = input.byte() & 1;
      try {
        pw::CheckColumnValue(column, std::string(input.rest()));
      } catch (const pw::Exception&) {
      }
      break;
    }
    case 4: {
      FUZZ_CHECK(pw::CleanParamValue(std::string(input.piece())).size() <= 254);
      pw::FormatTimeStamp(std::string(input.rest()));
      break;
    }
  }
}

void QueueAndPrintArguments(std::uint8_t which, std::string_view text) {
  switch (which % 3) {
    case 0:
      // Receive time-outs and job numbers.
      try {
        pw::StrToInt(text);
      } catch (const pw::EConvertError&) {
      }
      break;
    case 1: {
      // Control codes of the print buffer: what the agent writes as codes it reads back.
      const std::string bytes = pw::UnescapeControlChars(text);
      FUZZ_CHECK(bytes.size() <= text.size());
      FUZZ_CHECK(pw::UnescapeControlChars(pw::EscapeControlChars(text)) == text ||
                 text.find('[') != std::string_view::npos);
      break;
    }
    case 2: {
      // An output file is one plain name in the spool folder, or nothing.
      const std::string name(text);
      if (pw::OutputFileNameProblem(name).empty())
        FUZZ_CHECK(name.find('/') == std::string::npos && name != ".." && name != ".");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint8_t which = input.byte();
  switch (which % 3) {
    case 0:
      FileArguments(which / 3, input.rest());
      break;
    case 1:
      OdbcArguments(which / 3, input);
      break;
    case 2:
      QueueAndPrintArguments(which / 3, input.rest());
      break;
  }
  return 0;
}
