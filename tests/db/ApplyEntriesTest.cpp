// A save of many change-log entries: each entry reaches the database as its own statement,
// bound with its own loaded and new values, whatever the entries before it held; a failure
// in the middle stops the save there and leaves rows and log for another try.
#include <algorithm>
#include <set>

#include "tests/db/DbTestBase.h"

namespace {

using dbtest::DbTest;
using dbtest::WorkList;

constexpr int kProducts = 120;

// Products whose nulls and text lengths differ from one row to the next.
std::string VariedProducts() {
    std::string sql;
    for (int i = 1; i <= kProducts; ++i) {
        const std::string n = std::to_string(i);
        auto text = [](const std::string& s) { return "'" + s + "'"; };
        char barcode[16];
        std::snprintf(barcode, sizeof barcode, "B%04d", i);
        sql +=
            "INSERT INTO PRODUCT (PROD_ID, PROD_ID2, PROD_BARCODE, PROD_NAME, SALE_PRICE, "
            "PD_ITEMID, PD_ITEMNAME, COST_PRICE, STOCK_QTY, SUPPLIER_ID, CREATED_ON, "
            "IS_ACTIVE, MEMO) VALUES (" +
            text("P" + n) + ", " + (i % 3 == 0 ? "NULL" : text(std::string(i % 9, 'q') + n)) +
            ", " + text(barcode) + ", " +
            (i % 11 == 0 ? "NULL"
                         : text("Name" + std::string(static_cast<size_t>(i % 7) * 6, 'x'))) +
            ", " + (i % 5 == 0 ? "NULL" : std::to_string(i) + ".25") + ", " +
            (i % 8 == 0 ? "NULL" : text("X" + n)) + ", " +
            (i % 4 == 0   ? "NULL"
             : i % 4 == 1 ? "''"
                          : text("Old" + n)) +
            ", " + (i % 6 == 0 ? "NULL" : std::to_string(i) + ".5") + ", " +
            (i % 2 == 0 ? "NULL" : n) + ", " + (i % 2 == 1 ? "NULL" : text("S" + n)) + ", " +
            (i % 10 == 0 ? "NULL" : "DATE '2024-01-01' + " + n) + ", " +
            (i % 3 == 1   ? "NULL"
             : i % 3 == 2 ? "TRUE"
                          : "FALSE") +
            ", " + (i % 4 == 2 ? text("memo " + n) : "NULL") + ");\n";
    }
    return sql;
}

bool SameValue(const dbx::Value& a, const dbx::Value& b) {
    return a.kind == b.kind && a.isNull == b.isNull &&
           (a.isNull || (a.i == b.i && a.d == b.d && a.ts == b.ts && a.s == b.s)) &&
           a.scale == b.scale;
}

std::string Describe(const dbx::Value& v) {
    if (v.isNull) return "<null>";
    return dbx::KindName(v.kind) + std::string(" i=") + std::to_string(v.i) +
           " d=" + std::to_string(v.d) + " s='" + v.s + "'";
}

class ApplyEntries : public DbTest {
  protected:
    struct Entry {
        std::string id;
        bool remove;
        std::string code;
        bool nullName;
    };

    void SetUp() override {
        MakeDatabase(VariedProducts());
        ReadLoaded();
        w = std::make_unique<WorkList>(Connection());
        w->OpenAll();
        Connection().OnTrace = [this](const TTraceEvent& e) { trace.push_back(e); };
    }

    // Every row as the database holds it, read apart from the list, by product id.
    void ReadLoaded() {
        auto command = Connection().CreateCommand();
        command->Prepare("select * from PRODUCT order by PROD_BARCODE");
        command->SetParams({});
        dbx::DbxCursor* cursor = command->Execute();
        columns.clear();
        for (int i = 0; i < cursor->ColumnCount(); ++i) columns.push_back(cursor->Column(i));
        while (cursor->Next()) {
            std::vector<dbx::Value> row;
            for (int i = 0; i < cursor->ColumnCount(); ++i) row.push_back(cursor->GetValue(i));
            loaded[row[0].s] = row;
        }
    }
    int ColumnOf(const std::string& name) const {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].name == name) return static_cast<int>(i);
        }
        ADD_FAILURE() << name;
        return 0;
    }

    // Moves to a product by id.
    void Locate(const std::string& id) {
        for (int r = 1; r <= w->cds.RecordCount(); ++r) {
            w->cds.SetRecNo(r);
            if (w->prodId->AsString() == id) return;
        }
        FAIL() << id << " not listed";
    }

    // The change of the i-th product: deleted, or given a code (and a name, or a null one),
    // some of them twice. The entries in the order of their first change.
    void MakeChanges() {
        w->prodId->SetRequired(false);
        for (int i = 1; i <= kProducts; ++i) {
            const std::string id = "P" + std::to_string(i);
            if (i == kProducts / 2) {
                // A new row posted and deleted again leaves a gap in the log.
                w->cds.Insert();
                w->itemId->SetAsString("NEW");
                w->cds.Post();
                w->cds.Delete();
            }
            Locate(id);
            if (i % 10 == 3) {
                w->cds.Delete();
                entries.push_back({id, true, "", false});
                continue;
            }
            const std::string code =
                "C" + std::string(static_cast<size_t>(i % 5), 'c') + std::to_string(i);
            const bool nullName = i % 7 == 0;
            for (int pass = i % 10 == 7 ? 0 : 1; pass < 2; ++pass) {
                w->cds.Edit();
                w->itemId->SetAsString(pass == 0 ? "FIRST" : code);
                if (nullName) {
                    w->itemName->Clear();
                } else {
                    w->itemName->SetAsString("Name " + code);
                }
                w->cds.Post();
            }
            entries.push_back({id, false, code, nullName});
        }
        ASSERT_EQ(w->cds.ChangeCount(), kProducts);
        trace.clear();
    }

    // The statement and parameters the entry of `id` must send: the changed code and name,
    // then every compared column as loaded ("is null" for a null), MEMO left out.
    std::pair<std::string, std::vector<dbx::Value>> Expected(const Entry& e) const;
    std::vector<Entry> entries;
    std::map<std::string, std::vector<dbx::Value>> loaded;
    std::vector<dbx::ColumnDesc> columns;
    std::vector<TTraceEvent> trace;
    std::unique_ptr<WorkList> w;

    std::vector<const TTraceEvent*> Events(TTraceEvent::Kind kind) const {
        std::vector<const TTraceEvent*> out;
        for (const auto& e : trace) {
            if (e.kind == kind) out.push_back(&e);
        }
        return out;
    }
};

std::pair<std::string, std::vector<dbx::Value>> ApplyEntries::Expected(const Entry& e) const {
    const std::vector<dbx::Value>& row = loaded.at(e.id);
    std::string sql;
    std::vector<dbx::Value> params;
    if (e.remove) {
        sql = "delete from \"PRODUCT\"";
    } else {
        sql = "update \"PRODUCT\" set \"PD_ITEMID\" = ?, \"PD_ITEMNAME\" = ?";
        dbx::Value code = dbx::Value::Text(e.code);
        code.TakeType(columns[static_cast<size_t>(ColumnOf("PD_ITEMID"))]);
        dbx::Value name = e.nullName ? dbx::Value::Null() : dbx::Value::Text("Name " + e.code);
        name.TakeType(columns[static_cast<size_t>(ColumnOf("PD_ITEMNAME"))]);
        params = {code, name};
    }
    bool first = true;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].name == "MEMO") continue;
        sql += first ? " where \"" : " and \"";
        sql += columns[c].name + (row[c].isNull ? "\" is null" : "\" = ?");
        if (!row[c].isNull) params.push_back(row[c]);
        first = false;
    }
    return {sql, params};
}

TEST_F(ApplyEntries, EachEntryIsSentWithItsOwnValues) {
    MakeChanges();
    ASSERT_EQ(w->cds.ApplyUpdates(0), 0) << w->cds.LastApplyError();

    const auto executes = Events(TTraceEvent::Execute);
    ASSERT_EQ(executes.size(), entries.size());
    std::set<std::string> shapes;
    for (size_t k = 0; k < entries.size(); ++k) {
        const auto [sql, params] = Expected(entries[k]);
        shapes.insert(sql);
        EXPECT_EQ(executes[k]->sql, sql) << entries[k].id;
        ASSERT_EQ(executes[k]->params.size(), params.size()) << entries[k].id;
        for (size_t p = 0; p < params.size(); ++p) {
            EXPECT_TRUE(SameValue(executes[k]->params[p], params[p]))
                << entries[k].id << " parameter " << p << ": " << Describe(executes[k]->params[p])
                << ", expected " << Describe(params[p]);
        }
    }
    // One prepare per statement text, one transaction, every entry exactly one row.
    EXPECT_EQ(Events(TTraceEvent::Prepare).size(), shapes.size());
    for (const auto* e : Events(TTraceEvent::RowsAffected)) EXPECT_EQ(e->count, 1);
    EXPECT_EQ(Events(TTraceEvent::StartTransaction).size(), 1u);
    EXPECT_EQ(Events(TTraceEvent::Commit).size(), 1u);
    EXPECT_EQ(Events(TTraceEvent::Rollback).size(), 0u);

    EXPECT_EQ(w->cds.ChangeCount(), 0);
    EXPECT_EQ(w->cds.RecordCount(), kProducts - kProducts / 10);
    EXPECT_EQ(DbText("select count(*) from PRODUCT"), std::to_string(kProducts - kProducts / 10));
    EXPECT_EQ(DbText("select count(*) from PRODUCT where PD_ITEMID starting with 'C'"),
              std::to_string(kProducts - kProducts / 10));
    EXPECT_EQ(DbText("select PD_ITEMID || '|' || coalesce(PD_ITEMNAME, '<null>') from PRODUCT "
                     "where PROD_ID = 'P7'"),
              "Ccc7|<null>");
    EXPECT_EQ(DbText("select MEMO from PRODUCT where PROD_ID = 'P6'"), "memo 6");
}

TEST_F(ApplyEntries, AFailureInTheMiddleStopsThereAndTheLogCanBeAppliedAgain) {
    MakeChanges();
    // Another user changes the product of the 41st entry after the load.
    const size_t failing = 40;
    const std::string id = entries[failing].id;
    TSQLConnection other("Other");
    other.ConnectionName = "Quelta";
    other.LoadParamsOnConnect = true;
    other.LoginPrompt = false;
    other.Open();
    auto change = [&](const std::string& sql) {
        auto command = other.CreateCommand();
        command->Prepare(sql);
        command->SetParams({});
        command->Execute();
    };
    change("update PRODUCT set STOCK_QTY = -1 where PROD_ID = '" + id + "'");

    EXPECT_EQ(w->cds.ApplyUpdates(0), 1);
    EXPECT_EQ(w->cds.LastApplyError(), "Record not found or changed by another user");
    EXPECT_EQ(Events(TTraceEvent::Execute).size(), failing + 1);
    EXPECT_EQ(Events(TTraceEvent::Rollback).size(), 1u);
    EXPECT_EQ(Events(TTraceEvent::Commit).size(), 0u);
    EXPECT_EQ(w->prodId->AsString(), id);
    EXPECT_EQ(w->cds.ChangeCount(), kProducts);
    EXPECT_EQ(DbText("select count(*) from PRODUCT where PD_ITEMID starting with 'C'"), "0");
    EXPECT_EQ(DbText("select count(*) from PRODUCT"), std::to_string(kProducts));

    // The other user's change undone, the same log goes through whole.
    const auto& stock = loaded.at(id)[static_cast<size_t>(ColumnOf("STOCK_QTY"))];
    change("update PRODUCT set STOCK_QTY = " + (stock.isNull ? "NULL" : std::to_string(stock.i)) +
           " where PROD_ID = '" + id + "'");
    // A row past the log's gap is changed once more: its entry takes the new code.
    Locate("P100");
    w->cds.Edit();
    w->itemId->SetAsString("C2ND");
    w->cds.Post();
    trace.clear();
    ASSERT_EQ(w->cds.ApplyUpdates(0), 0) << w->cds.LastApplyError();
    EXPECT_EQ(Events(TTraceEvent::Execute).size(), entries.size());
    EXPECT_EQ(DbText("select count(*) from PRODUCT where PD_ITEMID starting with 'C'"),
              std::to_string(kProducts - kProducts / 10));
    EXPECT_EQ(DbText("select PD_ITEMID from PRODUCT where PROD_ID = 'P100'"), "C2ND");
}

}  // namespace
