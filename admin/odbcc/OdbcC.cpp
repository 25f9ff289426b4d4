#include "OdbcC.h"

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "plat/gui/win.h"
#include "plat/odbc.h"
#include "plat/text.h"
#include "pw/KvErrors.h"
#include "pw/KvFunc.h"
#include "pw/Strings.h"

using namespace plat::gui;
using namespace cfg;

namespace {

// The data sources the driver manager reports from First on (every one, or the system ones).
std::vector<std::string> DataSourceNames(SQLUSMALLINT First) {
  std::vector<std::string> names;
  SQLHENV env = plat::THenv::shared().handle();
  SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
  SQLCHAR description[512];
  SQLSMALLINT nameLength = 0, descriptionLength = 0;
  SQLUSMALLINT direction = First;
  while (SQL_SUCCEEDED(SQLDataSources(env, direction, name, sizeof name, &nameLength, description, sizeof description,
                                      &descriptionLength))) {
    names.emplace_back(reinterpret_cast<const char*>(name));
    direction = SQL_FETCH_NEXT;
  }
  return names;
}

}  // namespace

std::vector<std::string> OdbcDataSourceNames() { return DataSourceNames(SQL_FETCH_FIRST); }

namespace {

std::string SystemOdbcIni() {
  // Where the driver manager keeps the system data sources: the folder ODBCSYSINI names, else
  // the system's configuration folder.
  const char* folder = std::getenv("ODBCSYSINI");
  return std::string(folder && *folder ? folder : "/etc") + "/odbc.ini";
}

// True when the data source is one of this computer's system data sources, which every account
// finds (a user's own data sources are found by that user alone).
bool IsSystemDataSource(const std::string& Name) {
  const auto names = DataSourceNames(SQL_FETCH_FIRST_SYSTEM);
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return plat::equalsIgnoreCase(n, Name); });
}

// ---- the ODBC Alias dialog ---------------------------------------------------------------------------

class TAliasForm : public TAliasDialog<pw::TOdbcAlias> {
 public:
  explicit TAliasForm(QWidget* Owner)
      : TAliasDialog(
            DialogTemplate{
                "ODBC Alias",
                220,
                170,
                {
                    {-1, ControlKind::Static, "&Alias Name:", 8, 10, 80, 8},
                    {idEdtName, ControlKind::Edit, "", 92, 8, 120, 12, kAutoHScroll, {}, "edtName"},
                    {-1, ControlKind::Static, "Data &Source:", 8, 28, 80, 8},
                    {idCbDSN, ControlKind::ComboBox, "", 92, 26, 120, 80, kDropDownList | kSorted | kVScroll, {},
                     "cbDSN"},
                    {-1, ControlKind::Static, "&User ID (optional):", 8, 46, 80, 8},
                    {idEdtUserID, ControlKind::Edit, "", 92, 44, 120, 12, kAutoHScroll, {}, "edtUserID"},
                    {-1, ControlKind::Static, "&Password (optional):", 8, 64, 80, 8},
                    {idEdtPassword, ControlKind::Edit, "", 92, 62, 120, 12, kAutoHScroll | kPassword, {},
                     "edtPassword"},
                },
                "AliasForm"},
            {idEdtName, idMemo1, 80, 82, 150}, Owner) {}

 private:
  void ShowAlias(const pw::TOdbcAlias& a) override {
    Controls& c = controls();
    for (const std::string& dsn : OdbcDataSourceNames()) c.addString(idCbDSN, dsn);
    if (c.count(idCbDSN) > 0) c.setCurSel(idCbDSN, 0);
    c.setText(idEdtUserID, a.UserId);
    c.setText(idEdtPassword, a.Password);
    std::vector<std::string> names;
    for (int i = 0; i < c.count(idCbDSN); ++i) names.push_back(c.itemText(idCbDSN, i));
    c.setCurSel(idCbDSN, a.DSN.empty() ? -1 : findStringExact(names, a.DSN));
  }

  bool TakeAlias(pw::TOdbcAlias& a) override {
    Controls& c = controls();
    if (c.curSel(idCbDSN) < 0) return Fail(idCbDSN, "Data Source is required.");
    if (!pw::ValidateUserId(c.text(idEdtUserID))) return Fail(idEdtUserID);
    if (!pw::ValidatePassword(c.text(idEdtPassword))) return Fail(idEdtPassword);
    a.DSN = c.itemText(idCbDSN, c.curSel(idCbDSN));
    a.UserId = pw::Trim(c.text(idEdtUserID));
    a.Password = pw::Trim(c.text(idEdtPassword));
    return true;
  }
};

}  // namespace

// ---- the form ----------------------------------------------------------------------------------------

TConfigOdbcForm::TConfigOdbcForm()
    : TConfigFormOf("OdbcAgent", "ODBCAgent"),
      FAliases(AddPage(std::make_unique<TConfigPage>(
                   "tabAliases", AliasPageTemplate({"Aliases", "tabAliases", "Alias", "&ODBC Aliases:", "Test", false}))),
               kAliasPageIds) {
  FAliases.Hook<TAliasForm>(*this, [] { return pw::TOdbcAlias{}; }, [this] { TestAlias(); });
}

void TConfigOdbcForm::LoadOwnSettings(pw::TPelliwenOdbcIniFile& Ini) {
  FAliases.Load(Ini.ReadOdbcAliases());
  Aliases().SetText(idAliasTab,
                    "An ODBC alias assigns a name that your programs will use to open an ODBC Data Source.  Before "
                    "setting up an alias, you need to install at least one 32 bit ODBC driver, and create at least "
                    "one Data Source.  The ODBC Control Panel applet is used to create Data Sources.");
}

void TConfigOdbcForm::SaveOwnSettings(pw::TPelliwenOdbcIniFile& Ini) { Ini.WriteOdbcAliases(FAliases.Records()); }

// Connects to the data source of the selected alias. The driver is never asked to prompt.
void TConfigOdbcForm::TestAlias() {
  pw::TOdbcAlias* selected = FAliases.Selected();
  if (!selected) return;
  WaitCursor cursor;
  // Root configures a service that runs as an account of its own, which finds the system data
  // sources only: a data source of root's own would pass here and fail there.
  if (::geteuid() == 0 && !IsSystemDataSource(selected->DSN)) {
    ShowBox(Owner, TBox::Warning,
            "The ODBC Data Source \"" + selected->DSN + "\" of the selected ODBC alias is not a system data source " +
                "of this computer, so the service's account will not find it (\"Data source name not found\").\r\n\r\n" +
                "Register it in the system odbc.ini (" + SystemOdbcIni() + ") and test the alias again.");
    return;
  }
  try {
    plat::THdbc Hdbc1;
    Hdbc1.setDataSource(selected->DSN);
    Hdbc1.setUserName(selected->UserId);
    Hdbc1.setPassword(selected->Password);
    Hdbc1.connect();
    ShowBox(Owner, TBox::Information,
            "You have successfully connected to the ODBC Data \r\nSource specified in the selected ODBC alias.");
    Hdbc1.disconnect();
  } catch (const std::exception& e) {
    // The driver's own words tell a wrong password from a server out of reach.
    ShowBox(Owner, TBox::Warning, "Could not connect to selected ODBC alias.\r\n\r\n" + std::string(e.what()));
  }
}
