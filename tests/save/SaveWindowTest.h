// The window on a database whose unclassified products hold every column type of PRODUCT,
// with helpers to read the save's statements, to act as another user on a connection of its
// own, and to look at the product grid's painted cells.
#pragma once

#include <QColor>
#include <QImage>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/db/SQLConnection.h"
#include "tests/support/WindowFixture.h"

namespace savetest {

// Data columns of the product grid.
constexpr int kIdColumn = 0;
constexpr int kCodeColumn = 4;

// The minor category current after start-up, and the other one of its middle category.
constexpr const char* kFirstCode = "A0101";
constexpr const char* kFirstName = "Chips";
constexpr const char* kSecondCode = "A0102";
constexpr const char* kSecondName = "Crackers";

// The categories and the products of the tests. Unclassified, in barcode order:
//   P1  every column holds a value (NUMERIC, DOUBLE, FLOAT, CHAR, DATE, TIME, TIMESTAMP with
//       fractions, BOOLEAN, extreme BIGINT, negative SMALLINT, Big5 text, a memo)
//   P2  every column that may be null is null
//   P3  empty texts, a blank CHAR, zeros, FALSE, the earliest dates
//   P4, P5  plain rows
// P9 is classified and never listed.
std::string CatalogueInserts();
// The catalogue schema with PRODUCT made without its primary key, for duplicate rows.
std::string SchemaWithoutProductKey();
// Every column of PRODUCT in table order.
const std::vector<std::string>& ProductColumns();

class SaveWindowTest : public testui::WindowTest {
  protected:
    void TearDown() override;

    // The window on the catalogue schema with CatalogueInserts() (plus `more`).
    void OpenProducts(const std::map<std::string, std::string>& quelta = {},
                      const std::string& more = {});
    // The window on `schema` followed by CatalogueInserts() and `more`.
    void OpenProductsOnSchema(const std::string& schema,
                              const std::map<std::string, std::string>& quelta = {},
                              const std::string& more = {});

    // Operator actions on the product list.
    void View();
    void Save();
    void Discard();
    void SingleAdjust();
    void BatchAdjust();
    void SelectRow(int row);  // a click on the row's first cell

    // What the grid lists: the products' ids, codes and names (UTF-8), row by row.
    std::vector<std::string> ListedIds();
    std::vector<std::string> ListedCodes();
    std::vector<std::string> ListedNames();

    // The database: PD_ITEMID and PD_ITEMNAME of one product ({} when it is gone), and every
    // row of PRODUCT with every column, ordered by PROD_ID.
    std::vector<std::string> Category(const std::string& prodId);
    std::vector<std::vector<std::string>> Products();

    // The statement log.
    int Count(TTraceEvent::Kind kind) const;
    // Executions of updates and deletes of PRODUCT, in order.
    std::vector<TTraceEvent> Writes() const;
    // The rows affected reported for each write, in order.
    std::vector<int64_t> WriteCounts() const;
    // Executions of the work list's statement.
    int Loads() const;

    // The statements the save sends for a product whose loaded nulls are `nulls`: the update
    // sets PD_ITEMID and PD_ITEMNAME; the where clause compares every column but MEMO.
    static std::string UpdateSql(const std::set<std::string>& nulls);
    static std::string DeleteSql(const std::set<std::string>& nulls);

    // The error boxes shown (stop icon), texts in UTF-8.
    std::vector<std::string> ErrorTexts() const;
    std::vector<std::string> WarningTexts() const;

    // Another user: a connection of its own, with an explicit transaction that the test ends.
    void OtherBegin();
    void OtherExecute(const std::string& sql);
    void OtherRollback();

    // Called for every event of the window's connection (not the reader's or the other
    // user's), after it was logged; not called again while it runs.
    std::function<void(const TTraceEvent&)> onEvent;

    // The product grid painted offscreen, and the colour just inside a cell's top-left corner.
    QImage GrabGrid();
    QColor CellColour(const QImage& image, int dataCol, int row);

  private:
    void InstallTrace();
    std::unique_ptr<TSQLConnection> other_;
    bool inEvent_ = false;
};

}  // namespace savetest
