// Shared fixture of the dataset tests: an embedded database with the catalogue's tables, the
// connection as the program makes it, and lists built the way the window builds them
// (tests/support/TestList.h).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DBErrors.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestList.h"

namespace dbtest {

using List = testdb::TestList;

// The work list with its seven fields, as the catalogue declares them.
struct WorkList : List {
    explicit WorkList(TSQLConnection& connection)
        : List(connection, testdb::CatalogueList::Product),
          prodId(Field<TStringField>("PROD_ID")),
          prodId2(Field<TStringField>("PROD_ID2")),
          barcode(Field<TStringField>("PROD_BARCODE")),
          name(Field<TStringField>("PROD_NAME")),
          itemId(Field<TStringField>("PD_ITEMID")),
          itemName(Field<TStringField>("PD_ITEMNAME")),
          price(Field<TFloatField>("SALE_PRICE")) {}
    void OpenAll() { Open("select * from PRODUCT order by PROD_BARCODE"); }
    TStringField *prodId, *prodId2, *barcode, *name, *itemId, *itemName;
    TFloatField* price;
};

class DbTest : public ::testing::Test {
  protected:
    // Creates the database (`schema`, then `sql`) and points the settings at its definitions.
    void MakeDatabase(const std::string& sql, const std::string& schema = testdb::CatalogueSchema(),
                      const std::map<std::string, std::string>& extraKeys = {}) {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string suite =
            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        std::string file = suite + "_" + name;
        for (char& c : file) {
            if (c == '/') c = '_';
        }
        dbPath_ = testdb::CreateDatabase(file, schema + sql);
        std::map<std::string, std::string> quelta = {
            {"DriverName", "Interbase"}, {"Database", dbPath_}, {"User_Name", "SYSDBA"}};
        for (const auto& [key, value] : extraKeys) quelta[key] = value;
        auto defs = testdb::WriteDefinitions(testdb::TempDir() + "/" + file, quelta);
        settings_ = std::make_unique<testdb::ScopedSettings>(defs.connectionFile, defs.driverFile);
        connection_ = std::make_unique<TSQLConnection>("SQLConnection1");
        connection_->ConnectionName = "Quelta";
        connection_->LoadParamsOnConnect = true;
        connection_->LoginPrompt = false;
        connection_->Open();
    }
    TSQLConnection& Connection() { return *connection_; }

    // Runs a statement on the test database outside any list (a second user's change).
    void Execute(const std::string& sql, const std::vector<dbx::Value>& params = {}) {
        auto command = connection_->CreateCommand();
        command->Prepare(sql);
        command->SetParams(params);
        command->Execute();
    }
    // The first column of the statement's first row as text, "<null>" for a null.
    std::string DbText(const std::string& sql) {
        TSQLQuery q("Check");
        q.SQLConnection = &Connection();
        q.SQL = sql;
        q.Open();
        std::string v = q.IsNull(0) ? "<null>" : q.AsString(0);
        q.Close();
        return v;
    }

    std::string dbPath_;
    std::unique_ptr<testdb::ScopedSettings> settings_;
    std::unique_ptr<TSQLConnection> connection_;
};

// Products P1.. with barcodes B1.. (ascending), names N1.., price i*1.5, code 'X' + i.
inline std::string Products(int count) {
    std::string sql;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        char barcode[16];
        std::snprintf(barcode, sizeof barcode, "B%04d", i);
        sql +=
            "INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_NAME, SALE_PRICE, PD_ITEMID, "
            "PD_ITEMNAME, STOCK_QTY) VALUES ('P" +
            n + "', '" + barcode + "', 'N" + n + "', " + std::to_string(i * 1.5) + ", 'X" + n +
            "', 'Old" + n + "', " + n + ");\n";
    }
    return sql;
}

}  // namespace dbtest
