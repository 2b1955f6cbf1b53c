// Blobs of the work list: a view keeps each blob's identity and reads nothing of it; the
// contents come from the database the first time something asks for them, from the row as
// loaded, and never from another row; a save never binds a blob it did not change.
#include <algorithm>
#include <map>

#include "tests/db/DbTestBase.h"

namespace {

using dbtest::DbTest;
using dbtest::WorkList;
using testdb::Big5;

std::string LongMemo() {
    std::string memo;
    for (int i = 0; memo.size() < 100000; ++i) memo += "line " + std::to_string(i) + "\n";
    return memo;
}

// A value bound as a blob.
dbx::Value Blob(const std::string& bytes) {
    dbx::Value v = dbx::Value::Text(bytes);
    v.kind = dbx::FieldKind::Memo;
    return v;
}

const std::string kSchema = "ALTER TABLE PRODUCT ADD PICTURE BLOB SUB_TYPE BINARY;\n";

class BlobOnDemand : public DbTest {
  protected:
    void Start(const std::map<std::string, std::string>& keys = {}) {
        MakeDatabase(kSchema + dbtest::Products(5), testdb::CatalogueSchema(), keys);
        Execute("UPDATE PRODUCT SET MEMO = ? WHERE PROD_ID = 'P1'",
                {Blob(Big5("季節商品，請注意效期"))});
        Execute("UPDATE PRODUCT SET MEMO = ?, PICTURE = ? WHERE PROD_ID = 'P2'",
                {Blob(LongMemo()), Blob(std::string("\0\1\2\xff", 4))});
        Execute("UPDATE PRODUCT SET MEMO = '' WHERE PROD_ID = 'P4'");
        Execute("UPDATE PRODUCT SET MEMO = 'memo of five' WHERE PROD_ID = 'P5'");
        w = std::make_unique<WorkList>(Connection());
        memo = w->cds.AddField<TMemoField>("CDS_PRODMEMO", "MEMO");
        picture = w->cds.AddField<TMemoField>("CDS_PRODPICTURE", "PICTURE");
        Connection().OnTrace = [this](const TTraceEvent& e) { trace.push_back(e); };
        w->Open("select * from PRODUCT order by PROD_ID");
    }
    int Count(TTraceEvent::Kind kind) const {
        int n = 0;
        for (const auto& e : trace) n += e.kind == kind;
        return n;
    }
    // The memo of the row at `recNo` ("<null>" for a null).
    std::string MemoAt(int recNo, TField* field = nullptr) {
        w->cds.SetRecNo(recNo);
        TField* f = field ? field : memo;
        return f->IsNull() ? "<null>" : f->AsString();
    }
    // Another user's change, committed.
    void OtherUser(const std::string& sql) {
        if (!other) {
            other = std::make_unique<TSQLConnection>("Other");
            other->ConnectionName = "Quelta";
            other->LoadParamsOnConnect = true;
            other->LoginPrompt = false;
            other->Open();
        }
        auto command = other->CreateCommand();
        command->Prepare(sql);
        command->SetParams({});
        command->Execute();
    }
    // The blob identities of a statement's first column, read straight from the driver.
    std::vector<dbx::BlobId> BlobIds(const std::string& sql) {
        auto command = Connection().CreateCommand();
        command->Prepare(sql);
        command->SetParams({});
        dbx::DbxCursor* cursor = command->Execute();
        std::vector<dbx::BlobId> ids;
        while (cursor->Next()) ids.push_back(cursor->GetBlobId(0));
        return ids;
    }

    std::unique_ptr<WorkList> w;
    std::unique_ptr<TSQLConnection> other;
    TMemoField* memo = nullptr;
    TMemoField* picture = nullptr;
    std::vector<TTraceEvent> trace;
};

TEST_F(BlobOnDemand, ContentsAreReadWhenFirstAskedForAndKept) {
    Start();
    trace.clear();
    EXPECT_EQ(MemoAt(1), Big5("季節商品，請注意效期"));
    EXPECT_TRUE(MemoAt(2) == LongMemo()) << MemoAt(2).size() << " bytes";
    EXPECT_EQ(MemoAt(2, picture), std::string("\0\1\2\xff", 4));
    EXPECT_EQ(MemoAt(3), "<null>");
    EXPECT_EQ(MemoAt(4), "");
    EXPECT_FALSE(memo->IsNull());
    EXPECT_EQ(MemoAt(5), "memo of five");
    EXPECT_EQ(MemoAt(5, picture), "<null>");
    // One read per blob with contents (a null one has nothing to read), none the second time.
    EXPECT_EQ(Count(TTraceEvent::Execute), 5);
    for (int r = 1; r <= 5; ++r) MemoAt(r);
    EXPECT_EQ(Count(TTraceEvent::Execute), 5);
    // The read finds the row again by its compared columns, in a transaction of its own.
    const auto prepare = std::find_if(trace.begin(), trace.end(), [](const TTraceEvent& e) {
        return e.kind == TTraceEvent::Prepare;
    });
    ASSERT_NE(prepare, trace.end());
    EXPECT_EQ(prepare->sql,
              "select \"MEMO\" from \"PRODUCT\" where \"PROD_ID\" = ? and \"PROD_ID2\" is null and "
              "\"PROD_BARCODE\" = ? and \"PROD_NAME\" = ? and \"SALE_PRICE\" = ? and \"PD_ITEMID\" "
              "= ? and \"PD_ITEMNAME\" = ? and \"COST_PRICE\" is null and \"TAX_RATE\" is null and "
              "\"STOCK_QTY\" = ? and \"PACK_QTY\" is null and \"SERIAL_NO\" is null and "
              "\"WEIGHT\" is null and \"SUPPLIER_ID\" is null and \"CREATED_ON\" is null and "
              "\"OPEN_TIME\" is null and \"UPDATED_AT\" is null and \"IS_ACTIVE\" is null");
    EXPECT_EQ(Count(TTraceEvent::StartTransaction), 5);
    EXPECT_EQ(Count(TTraceEvent::Commit), 5);
    EXPECT_FALSE(Connection().InTransaction());
}

struct CutCase {
    const char* blobSize;
    size_t bytes;  // kept of a memo
};

class BlobSizeCut : public BlobOnDemand, public ::testing::WithParamInterface<CutCase> {};

TEST_P(BlobSizeCut, ContentsAreCutToBlobSizeKilobytes) {
    Start({{"BlobSize", GetParam().blobSize}});
    const std::string whole = LongMemo();
    const std::string read = MemoAt(2);
    EXPECT_EQ(read.size(), std::min(whole.size(), GetParam().bytes));
    EXPECT_TRUE(read == whole.substr(0, GetParam().bytes));
    EXPECT_EQ(MemoAt(5), std::string("memo of five").substr(0, GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlobSizeCut,
                         ::testing::Values(CutCase{"-1", std::string::npos}, CutCase{"0", 0},
                                           CutCase{"1", 1024}, CutCase{"64", 65536}),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                             return info.param.blobSize[0] == '-'
                                        ? std::string("Whole")
                                        : "Kilobytes" + std::string(info.param.blobSize);
                         });

TEST_F(BlobOnDemand, AMemoChangedByAnotherUserIsNeverReadFromItsOldPlace) {
    Start();
    // Another user gives P2 a new memo, the engine collects the old one, and new rows with
    // memos of their own come in.
    const dbx::BlobId before = BlobIds("select MEMO from PRODUCT where PROD_ID = 'P2'").at(0);
    OtherUser("update PRODUCT set MEMO = 'changed' where PROD_ID = 'P2'");
    OtherUser("select count(*) from PRODUCT");
    for (int i = 0; i < 20; ++i) {
        OtherUser("insert into PRODUCT (PROD_ID, MEMO) values ('N" + std::to_string(i) +
                  "', 'memo of a new row " + std::to_string(i) + "')");
    }
    // The engine did reuse it: the old identity now names a new row's memo.
    const auto now = BlobIds("select MEMO from PRODUCT where PROD_ID starting with 'N'");
    ASSERT_NE(std::find(now.begin(), now.end(), before), now.end());
    try {
        const std::string read = MemoAt(2);
        FAIL() << "read " << read.substr(0, 40);
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "CDS_PROD: Record not found or changed by another user");
    }
    // A row changed in a compared column is not found either; the others read as loaded.
    OtherUser("update PRODUCT set STOCK_QTY = 99 where PROD_ID = 'P5'");
    EXPECT_THROW(MemoAt(5), EDatabaseError);
    EXPECT_EQ(MemoAt(1), Big5("季節商品，請注意效期"));
    EXPECT_FALSE(Connection().InTransaction());
}

TEST_F(BlobOnDemand, ASaveBindsNoBlobItDidNotChangeAndMemosReadAfterIt) {
    Start();
    trace.clear();
    for (int r = 1; r <= 5; ++r) {
        w->cds.SetRecNo(r);
        w->cds.Edit();
        w->itemId->SetAsString("A0" + std::to_string(r));
        w->cds.Post();
    }
    // An edit of the memo itself is a changed column and is written as such.
    w->cds.SetRecNo(4);
    w->cds.Edit();
    memo->SetAsString("a memo given here");
    w->cds.Post();
    EXPECT_EQ(Count(TTraceEvent::Execute), 0);  // editing read no blob
    ASSERT_EQ(w->cds.ApplyUpdates(0), 0) << w->cds.LastApplyError();

    int memoParams = 0;
    for (const auto& e : trace) {
        if (e.kind != TTraceEvent::Execute) continue;
        EXPECT_EQ(e.sql.find("where \"MEMO\""), std::string::npos);
        EXPECT_EQ(e.sql.find("PICTURE"), std::string::npos) << e.sql;
        for (const auto& p : e.params) {
            if (p.kind == dbx::FieldKind::Memo || p.kind == dbx::FieldKind::Blob) {
                ++memoParams;
                EXPECT_EQ(p.s, "a memo given here");
            }
        }
    }
    EXPECT_EQ(memoParams, 1);
    EXPECT_EQ(DbText("select MEMO from PRODUCT where PROD_ID = 'P4'"), "a memo given here");
    EXPECT_EQ(DbText("select char_length(MEMO) from PRODUCT where PROD_ID = 'P2'"),
              std::to_string(LongMemo().size()));
    // After the merge the saved values are the loaded ones: a memo is found by them.
    EXPECT_EQ(MemoAt(1), Big5("季節商品，請注意效期"));
    EXPECT_EQ(MemoAt(4), "a memo given here");
    EXPECT_EQ(MemoAt(5), "memo of five");
}

TEST_F(BlobOnDemand, AModifiedRowsMemoIsFoundByItsLoadedValues) {
    Start();
    w->cds.SetRecNo(5);
    w->cds.Edit();
    w->itemId->SetAsString("A05");
    w->cds.Post();
    EXPECT_EQ(MemoAt(5), "memo of five");
    // In an edit the memo reads the same, before and after another field is assigned.
    w->cds.SetRecNo(1);
    w->cds.Edit();
    EXPECT_EQ(memo->AsString(), Big5("季節商品，請注意效期"));
    w->itemId->SetAsString("A01");
    EXPECT_EQ(memo->AsString(), Big5("季節商品，請注意效期"));
    w->cds.Cancel();
}

}  // namespace
