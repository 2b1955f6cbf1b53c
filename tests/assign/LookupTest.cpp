// The category lookup behind the code validation: long names from it, the server failing
// during it, a closed minor list, and one lookup per row of a long batch.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/db/Big5Text.h"
#include "tests/assign/AssignFixture.h"
#include "tests/support/TestDb.h"
#include "ui/FrmTavrel.h"

namespace assign {
namespace {

using enum TUpdateStatus;

const Row kP1{"P1", "Z1", "old1", usUnmodified};
const Row kP2{"P2", "Z2", "old2", usUnmodified};
const Row kP3{"P3", "Z3", "old3", usUnmodified};

// The catalogue schema with one change: `from` (which must occur once) becomes `to`.
std::string SchemaWith(const std::string& from, const std::string& to) {
    std::string schema = testdb::CatalogueSchema();
    const size_t at = schema.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(schema.find(from, at + 1), std::string::npos) << from;
    if (at != std::string::npos) schema.replace(at, from.size(), to);
    return schema;
}

const char* const kProducts = R"(
INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PD_ITEMID, PD_ITEMNAME) VALUES ('P1', 'B001', 'Z1', 'old1');
INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PD_ITEMID, PD_ITEMNAME) VALUES ('P2', 'B002', 'Z2', 'old2');
INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PD_ITEMID, PD_ITEMNAME) VALUES ('P3', 'B003', 'Z3', 'old3');
)";

class LookupTest : public AssignTest {};

// ---- A name longer than the work list's 20 bytes --------------------------------------------

// 14 double-byte characters.
const std::string kChinese = "分類代號錯誤商品名稱大中小類";

struct LongName {
    const char* name;
    std::string utf8;  // 30 bytes in code page 950
    size_t kept;       // bytes kept: 20, or 19 where the 20th byte starts a character
};
void PrintTo(const LongName& c, std::ostream* os) {
    *os << c.name;
}

class LongNameTest : public AssignTest, public ::testing::WithParamInterface<LongName> {};

TEST_P(LongNameTest, IsCutToTwentyBytesWithoutSplittingACharacter) {
    const LongName& c = GetParam();
    const std::string name = testdb::Big5(c.utf8);
    ASSERT_EQ(name.size(), 30u);
    OpenWindowOnSchema(
        SchemaWith("PD_ITEMNAME VARCHAR(20),\n  PD_GRPID", "PD_ITEMNAME VARCHAR(30),\n  PD_GRPID") +
        "INSERT INTO PROD_TOPITEM VALUES ('A', 'Food');\n"
        "INSERT INTO PROD_HIITEM VALUES ('A01', 'Snacks', 'A');\n"
        "INSERT INTO PROD_ITEM VALUES ('LONG', '" +
        name + "', 'A01');\n" + kProducts);
    View();
    ASSERT_EQ(form->CDS_PDITEMPD_ITEMNAME->AsString(), name);  // read whole
    const std::string expected = name.substr(0, c.kept);

    // Typed: the lookup's name.
    TypeCode(0, "LONG");
    Key(form->DBGrid4, Qt::Key_Down);
    // Single adjust: the minor list's name.
    ClickProduct(kProdNameCol, 1);
    Click(form->SpeedButton1);

    EXPECT_TRUE(boxes.shown.empty());
    for (int row : {0, 1}) {
        TDataSet::ActiveRecordScope scope(*form->CDS_PROD, row);
        EXPECT_EQ(form->CDS_PRODPD_ITEMID->AsString(), "LONG");
        EXPECT_EQ(form->CDS_PRODPD_ITEMNAME->AsString(), expected) << "row " << row;
        EXPECT_EQ(big5::ToUtf8(form->CDS_PRODPD_ITEMNAME->AsString()).find("\xEF\xBF\xBD"),
                  std::string::npos);
    }
    EXPECT_EQ(Lookups().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Names, LongNameTest,
                         ::testing::Values(LongName{"CharacterOnTheCut", "A" + kChinese + "B", 19},
                                           LongName{"CutBetweenCharacters", "AB" + kChinese, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The server failing during the lookup ----------------------------------------------------

TEST_F(LookupTest, ALookupTheServerRejectsShowsItsTextAndStoresNothing) {
    OpenWindow(kShop, {{"WaitOnLocks", "False"}});
    View();
    // Another workstation renames the name column before the first lookup is prepared.
    Query("alter table PROD_ITEM alter column PD_ITEMNAME to PD_NAME");
    ClickProduct(kProdNameCol, 1);
    log.Clear();

    Click(form->SpeedButton1);

    ASSERT_EQ(ErrorBoxes().size(), 1u);
    EXPECT_NE(ErrorTexts()[0].find("Column unknown"), std::string::npos) << ErrorTexts()[0];
    EXPECT_NE(ErrorTexts()[0].find("PD_ITEMNAME"), std::string::npos) << ErrorTexts()[0];
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(RowAt(1), kP2);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(form->CDS_PROD->State(), TDataSetState::dsEdit);
    EXPECT_EQ(form->CDS_PROD->ChangeCount(), 0);

    // Typed: the same failure; the text stays in the cell.
    boxes.Clear();
    TypeCode(2, "A0102");
    Key(form->DBGrid4, Qt::Key_Return);
    ASSERT_EQ(ErrorBoxes().size(), 1u);
    EXPECT_NE(ErrorTexts()[0].find("Column unknown"), std::string::npos) << ErrorTexts()[0];
    EXPECT_EQ(RowAt(2), kP3);
    EXPECT_EQ(EditorText(), "A0102");
    EXPECT_EQ(form->CDS_PROD->State(), TDataSetState::dsEdit);

    // Once the column is back, the next commit of the same text goes through.
    Query("alter table PROD_ITEM alter column PD_NAME to PD_ITEMNAME");
    boxes.Clear();
    Key(form->DBGrid4, Qt::Key_Return);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(RowAt(2), (Row{"P3", "A0102", "Crackers", usUnmodified}));
}

// PROD_ITEM as a view whose name fails to compute (integer divide by zero) for the category
// named FAIL: reading that row is a server failure, the other rows read normally.
std::string FailingProdItem() {
    std::string schema = SchemaWith("CREATE TABLE PROD_ITEM (", "CREATE TABLE PROD_ITEM_DATA (");
    const std::string index = "ON PROD_ITEM (PD_GRPID)";
    schema.replace(schema.find(index), index.size(), "ON PROD_ITEM_DATA (PD_GRPID)");
    return schema + R"(
CREATE VIEW PROD_ITEM (PD_ITEMID, PD_ITEMNAME, PD_GRPID) AS
  SELECT PD_ITEMID,
         CASE WHEN PD_ITEMNAME = 'FAIL'
              THEN CAST(1 / (CHAR_LENGTH(PD_ITEMNAME) - 4) AS VARCHAR(20))
              ELSE PD_ITEMNAME END,
         PD_GRPID
  FROM PROD_ITEM_DATA;
INSERT INTO PROD_TOPITEM VALUES ('A', 'Food');
INSERT INTO PROD_HIITEM VALUES ('A01', 'Snacks', 'A');
INSERT INTO PROD_HIITEM VALUES ('A02', 'Noodles', 'A');
INSERT INTO PROD_ITEM_DATA VALUES ('A0101', 'Chips', 'A01');
INSERT INTO PROD_ITEM_DATA VALUES ('A0201', 'FAIL', 'A02');
)" + kProducts;
}

TEST_F(LookupTest, ALookupThatFailsWhileReadingShowsTheServerText) {
    OpenWindowOnSchema(FailingProdItem());
    View();
    ASSERT_EQ(form->CDS_PROD->RecordCount(), 3);
    log.Clear();

    TypeCode(1, "A0201");
    Key(form->DBGrid4, Qt::Key_Return);

    ASSERT_EQ(ErrorBoxes().size(), 1u);
    EXPECT_NE(ErrorTexts()[0].find("divide by zero"), std::string::npos) << ErrorTexts()[0];
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(LookupCodes(), std::vector<std::string>{"A0201"});
    EXPECT_EQ(RowAt(1), kP2);
    EXPECT_EQ(EditorText(), "A0201");
    EXPECT_EQ(form->CDS_PROD->State(), TDataSetState::dsEdit);
}

// ---- A closed minor list: its code reads as empty text -----------------------------------

class ClosedMinorListTest : public AssignTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ClosedMinorListTest, AdjustValidatesAnEmptyCode) {
    const bool batch = GetParam();
    OpenWindowOnSchema(FailingProdItem());
    View();
    // The minor list of A02 cannot be read: its reload fails and leaves it closed.
    ClickMiddle(1);
    ASSERT_EQ(ErrorBoxes().size(), 1u);
    ASSERT_FALSE(form->CDS_PDITEM->Active());
    ClickProduct(kProdNameCol, 1);
    boxes.Clear();
    log.Clear();

    Click(batch ? form->SpeedButton4 : form->SpeedButton1);

    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(IsCodeWarning(boxes.shown[0]));
    EXPECT_EQ(LookupCodes(), std::vector<std::string>{""});
    EXPECT_EQ(Rows(), (std::vector<Row>{kP1, kP2, kP3}));
    EXPECT_EQ(Current(), batch ? 0 : 1);
    EXPECT_EQ(form->CDS_PROD->State(), TDataSetState::dsEdit);
    EXPECT_EQ(form->CDS_PROD->ChangeCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ClosedMinorListTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Batch" : "Single"; });

// ---- A long batch ------------------------------------------------------------------------

TEST_F(LookupTest, BatchAdjustOverThreeThousandRowsLooksUpEveryRowOnce) {
    constexpr int kRows = 3000;
    OpenWindow(kShop + R"(
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE i INTEGER = 0;
BEGIN
  WHILE (i < 3000) DO
  BEGIN
    INSERT INTO PRODUCT (PROD_ID, PROD_BARCODE, PROD_NAME, PD_ITEMID, PD_ITEMNAME)
      VALUES ('L' || LPAD(:i, 5, '0'), 'C' || LPAD(:i, 5, '0'), 'Bulk', 'ZZ', 'bulk');
    i = i + 1;
  END
END^
SET TERM ; ^
)");
    SetRowLimit("3000");
    View();
    ASSERT_EQ(form->CDS_PROD->RecordCount(), kRows);
    log.Clear();

    Click(form->SpeedButton4);

    EXPECT_TRUE(boxes.shown.empty());
    const std::vector<std::string> codes = LookupCodes();
    EXPECT_EQ(codes.size(), static_cast<size_t>(kRows));
    EXPECT_EQ(codes, std::vector<std::string>(kRows, "A0101"));
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
    int assigned = 0;
    for (const Row& r : rows)
        if (r.code == "A0101" && r.name == "Chips" && r.status == usModified) ++assigned;
    EXPECT_EQ(assigned, kRows);
    EXPECT_EQ(form->CDS_PROD->ChangeCount(), kRows);
    EXPECT_EQ(Current(), kRows - 1);
    EXPECT_TRUE(form->CDS_PROD->Eof());
}

}  // namespace
}  // namespace assign
