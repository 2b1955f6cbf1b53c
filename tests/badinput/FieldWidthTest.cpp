// Values at and beyond every field width: read whole, shown, compared whole in the save's where
// clause (so an unedited value of any length is found again), and cut to the field's width only
// where the program writes them.
#include <QApplication>

#include "platform/db/Big5Text.h"
#include "tests/faults/FaultWindowTest.h"
#include "tests/faults/Robustness.h"
#include "tests/support/TestDb.h"
#include "tests/support/WindowFixture.h"
#include "ui/FrmTavrel.h"

namespace {

using testdb::Big5;

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) {
        throw std::runtime_error("the catalogue schema changed: '" + from + "' is not there once");
    }
    return text.replace(at, from.size(), to);
}

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

constexpr const char* kRows =
    "select PROD_ID, PROD_ID2, PROD_BARCODE, PROD_NAME, PD_ITEMID, PD_ITEMNAME from PRODUCT";

class FieldWidthTest : public testui::WindowTest {};

// Every value exactly as wide as its field, Chinese text where the column takes it.
TEST_F(FieldWidthTest, ValuesAtEveryWidthAreSavedWhole) {
    const std::string id = "P1234567890123456789";                  // 20
    const std::string id2 = Big5("一二三四五六七八九十");           // 20
    const std::string barcode = "B1234567890123456789";             // 20
    const std::string name = Big5(Repeat("商", 25));                // 50
    const std::string code = "A010123456";                          // 10
    const std::string categoryName = Big5("洋芋片洋芋片洋芋片片");  // 20
    ASSERT_EQ(id2.size(), 20u);
    ASSERT_EQ(name.size(), 50u);
    ASSERT_EQ(categoryName.size(), 20u);
    OpenWindow(
        "INSERT INTO PROD_TOPITEM VALUES ('A', 'Food');\n"
        "INSERT INTO PROD_HIITEM VALUES ('A01', 'Snacks', 'A');\n"
        "INSERT INTO PROD_ITEM VALUES (" +
        Quoted(code) + ", " + Quoted(categoryName) +
        ", 'A01');\n"
        "INSERT INTO PRODUCT (PROD_ID, PROD_ID2, PROD_BARCODE, PROD_NAME, PD_ITEMID, "
        "PD_ITEMNAME) VALUES (" +
        Quoted(id) + ", " + Quoted(id2) + ", " + Quoted(barcode) + ", " + Quoted(name) +
        ", 'Z123456789', " + Quoted(Big5(Repeat("舊", 10))) + ");\n");
    Click(form->SpeedButton3);
    ASSERT_EQ(form->CDS_PROD->RecordCount(), 1);
    EXPECT_EQ(form->CDS_PRODPROD_NAME->AsString(), name);
    Click(form->SpeedButton1);
    Click(form->SpeedButton2);
    ASSERT_TRUE(boxes.shown.empty()) << boxes.Texts().front();
    EXPECT_EQ(faults::ReadFresh(kRows),
              (faults::RawRows{{id, id2, barcode, name, code, categoryName}}));
    robustness::InputsTried("values at every field width", 6);
}

// A PRODUCT and a PROD_ITEM whose columns are wider than the fields, holding longer values.
TEST_F(FieldWidthTest, ValuesBeyondTheWidthsAreReadWholeAndCutOnlyWhereWritten) {
    std::string schema = testdb::CatalogueSchema();
    schema = Replace(schema, "PROD_ID      VARCHAR(20) NOT NULL", "PROD_ID VARCHAR(40) NOT NULL");
    schema = Replace(schema, "PROD_ID2     VARCHAR(20)", "PROD_ID2 VARCHAR(40)");
    schema = Replace(schema, "PROD_BARCODE VARCHAR(20)", "PROD_BARCODE VARCHAR(40)");
    schema = Replace(schema, "PROD_NAME    VARCHAR(50)", "PROD_NAME VARCHAR(120)");
    schema = Replace(schema, "PD_ITEMID    VARCHAR(10)", "PD_ITEMID VARCHAR(30)");
    schema = Replace(schema, "PD_ITEMNAME  VARCHAR(20)", "PD_ITEMNAME VARCHAR(60)");
    schema = Replace(schema, "PD_ITEMID   VARCHAR(10) NOT NULL", "PD_ITEMID VARCHAR(30) NOT NULL");
    schema = Replace(schema, "PD_ITEMNAME VARCHAR(20),\n  PD_GRPID",
                     "PD_ITEMNAME VARCHAR(60),\n  PD_GRPID");

    const std::string id = Repeat("I", 40);
    const std::string id2 = Big5(Repeat("二", 16)) + "x";  // 33
    const std::string barcode = Repeat("7", 21);
    const std::string name = Big5(Repeat("名", 60));  // 120
    const std::string oldCode = Repeat("Z", 30);
    const std::string oldName = Big5(Repeat("舊", 30));  // 60
    // 19 single bytes, then double-byte characters: the cut at 20 falls inside one.
    const std::string categoryName = Repeat("c", 19) + Big5("洋芋片洋芋片");  // 31
    const std::string longCode = "A0101234567890";  // 14: cut to 10, a code no category has
    OpenWindowOnSchema(
        schema +
        "\nINSERT INTO PROD_TOPITEM VALUES ('A', 'Food');\n"
        "INSERT INTO PROD_HIITEM VALUES ('A01', 'Snacks', 'A');\n"
        "INSERT INTO PROD_ITEM VALUES ('A0101', " +
        Quoted(categoryName) +
        ", 'A01');\n"
        "INSERT INTO PROD_ITEM VALUES (" +
        Quoted(longCode) +
        ", 'long', 'A01');\n"
        "INSERT INTO PRODUCT (PROD_ID, PROD_ID2, PROD_BARCODE, PROD_NAME, PD_ITEMID, "
        "PD_ITEMNAME) VALUES (" +
        Quoted(id) + ", " + Quoted(id2) + ", " + Quoted(barcode) + ", " + Quoted(name) + ", " +
        Quoted(oldCode) + ", " + Quoted(oldName) + ");\n");
    Click(form->SpeedButton3);
    ASSERT_EQ(form->CDS_PROD->RecordCount(), 1);
    // Read whole and shown whole.
    EXPECT_EQ(form->CDS_PRODPROD_ID->AsString(), id);
    EXPECT_EQ(form->CDS_PRODPROD_NAME->AsString(), name);
    EXPECT_EQ(form->CDS_PRODPD_ITEMID->AsString(), oldCode);
    EXPECT_EQ(Shown(form->DBGrid4, 0), (std::vector<std::string>{id}));
    EXPECT_EQ(Shown(form->DBGrid4, 1), (std::vector<std::string>{big5::ToUtf8(name)}));

    // The 14-byte code is cut to 10 before its lookup, which then finds nothing.
    ClickCell(form->DBGrid3, 0, 1);
    ASSERT_EQ(form->CDS_PDITEM->Fields(0)->AsString(), longCode);
    Click(form->SpeedButton1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, TMsgIcon::Exclamation);
    EXPECT_EQ(form->CDS_PROD->ChangeCount(), 0);
    Click(form->SpeedButton5);
    boxes.Clear();

    // The 31-byte name is cut to the field's 20 bytes; everything else is written as it was.
    ClickCell(form->DBGrid3, 0, 0);
    Click(form->SpeedButton1);
    ASSERT_EQ(form->CDS_PROD->ChangeCount(), 1);
    Click(form->SpeedButton2);
    ASSERT_TRUE(boxes.shown.empty()) << boxes.Texts().front();
    const faults::RawRows rows = faults::ReadFresh(kRows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], id);
    EXPECT_EQ(rows[0][1], id2);
    EXPECT_EQ(rows[0][2], barcode);
    EXPECT_EQ(rows[0][3], name);
    EXPECT_EQ(rows[0][4], "A0101");
    const std::string saved = rows[0][5];
    EXPECT_LE(saved.size(), 20u);
    EXPECT_GE(saved.size(), 19u);
    EXPECT_EQ(categoryName.compare(0, saved.size(), saved), 0) << "not a cut of the name";
    robustness::InputsTried("values beyond every field width", 8);
}

}  // namespace
