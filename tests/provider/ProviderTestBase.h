// Shared fixture of the provider tests: an embedded database with a product table of every
// column kind, connections named as the program names them, and the trace of the statements.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DataSetProvider.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLDataSet.h"
#include "tests/support/TestDb.h"

namespace providertest {

// Reads a packet the way a client dataset keeps it: every column's value as read.
class RowCollector : public TPacketSink {
  public:
    std::vector<dbx::ColumnDesc> columns;
    std::vector<std::vector<dbx::Value>> rows;
    void Columns(const std::vector<dbx::ColumnDesc>& c) override { columns = c; }
    void Row(const dbx::DbxCursor& cursor) override {
        std::vector<dbx::Value> row;
        for (int i = 0; i < cursor.ColumnCount(); ++i) row.push_back(cursor.GetValue(i));
        rows.push_back(std::move(row));
    }
    int Column(const std::string& name) const {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].name == name) return static_cast<int>(i);
        }
        ADD_FAILURE() << "no column " << name;
        return -1;
    }
};

class ProviderTest : public ::testing::Test {
  protected:
    // Creates the database (the catalogue's tables, then `sql`) and the definitions files.
    void MakeDatabase(const std::string& sql,
                      const std::map<std::string, std::string>& extraKeys = {}) {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        dbPath_ = testdb::CreateDatabase(name, testdb::CatalogueSchema() + sql);
        std::map<std::string, std::string> quelta = {
            {"DriverName", "Interbase"}, {"Database", dbPath_}, {"User_Name", "SYSDBA"}};
        for (const auto& [k, v] : extraKeys) quelta[k] = v;
        auto defs = testdb::WriteDefinitions(testdb::TempDir() + "/" + name, quelta);
        settings_ = std::make_unique<testdb::ScopedSettings>(defs.connectionFile, defs.driverFile);
    }

    // A connection to the test database as the program makes it; its trace goes to `trace`
    // when asked.
    std::unique_ptr<TSQLConnection> Connect(std::vector<TTraceEvent>* trace = nullptr) {
        auto c = std::make_unique<TSQLConnection>("SQLConnection1");
        c->ConnectionName = "Quelta";
        c->LoadParamsOnConnect = true;
        c->LoginPrompt = false;
        if (trace) c->OnTrace = [trace](const TTraceEvent& e) { trace->push_back(e); };
        c->Open();
        return c;
    }

    // The SQL texts of the trace's events of one kind.
    static std::vector<std::string> Texts(const std::vector<TTraceEvent>& trace,
                                          TTraceEvent::Kind kind) {
        std::vector<std::string> texts;
        for (const auto& e : trace) {
            if (e.kind == kind) texts.push_back(e.sql);
        }
        return texts;
    }
    static int Count(const std::vector<TTraceEvent>& trace, TTraceEvent::Kind kind) {
        int n = 0;
        for (const auto& e : trace) n += e.kind == kind ? 1 : 0;
        return n;
    }

    std::string dbPath_;
    std::unique_ptr<testdb::ScopedSettings> settings_;
};

// One text value read back through a second connection (a fresh read of committed data).
inline std::vector<std::vector<std::string>> Select(TSQLConnection& c, const std::string& sql) {
    TSQLQuery q("Check");
    q.SQLConnection = &c;
    q.SQL = sql;
    q.Open();
    std::vector<std::vector<std::string>> rows;
    while (!q.Eof()) {
        std::vector<std::string> row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row.push_back(q.IsNull(i) ? "<null>" : q.AsString(i));
        rows.push_back(row);
        q.Next();
    }
    return rows;
}

}  // namespace providertest
