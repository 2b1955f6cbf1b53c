// A list of 50,000 products with every column of PRODUCT stays close to the size of its raw
// values: rows are packed, not kept as one value object per column.
#include <malloc.h>

#include "tests/db/DbTestBase.h"

namespace {

using dbtest::DbTest;
using dbtest::WorkList;

const char* kManyProducts = R"(
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE i INTEGER = 0;
BEGIN
  WHILE (i < 50000) DO
  BEGIN
    INSERT INTO PRODUCT (PROD_ID, PROD_ID2, PROD_BARCODE, PROD_NAME, SALE_PRICE, PD_ITEMID,
      PD_ITEMNAME, COST_PRICE, TAX_RATE, STOCK_QTY, PACK_QTY, SERIAL_NO, WEIGHT, SUPPLIER_ID,
      CREATED_ON, OPEN_TIME, UPDATED_AT, IS_ACTIVE)
    VALUES ('P' || LPAD(:i, 7, '0'), 'Q' || :i, '471' || LPAD(:i, 10, '0'),
      'Product name number ' || :i, :i * 1.25, 'X' || MOD(:i, 97), 'Category ' || MOD(:i, 97),
      :i * 0.75, 0.05, MOD(:i, 1000), 6, :i * 1000, 1.5, 'SUP' || MOD(:i, 50),
      DATE '2024-01-01', TIME '08:00:00', TIMESTAMP '2024-01-01 08:00:00', TRUE);
    i = i + 1;
  END
END^
SET TERM ; ^
)";

// Allocated bytes, including the blocks that malloc maps on their own.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

class RowMemory : public DbTest {};

TEST_F(RowMemory, FiftyThousandRowsStayNearTheirRawSize) {
    MakeDatabase(kManyProducts);
    WorkList w(Connection());
    const size_t before = HeapInUse();
    w.OpenAll();
    const size_t after = HeapInUse();
    if (after == 0) GTEST_SKIP() << "the allocator keeps no statistics (sanitizer build)";
    const size_t held = after - before;
    ASSERT_EQ(w.cds.RecordCount(), 50000);
    ASSERT_EQ(w.cds.Columns().size(), 19u);

    // The raw values, added up column by column from what the list reads back.
    size_t raw = 0;
    for (int row = 0; row < w.cds.RecordCount(); ++row) {
        TDataSet::ActiveRecordScope scope(w.cds, row);
        raw += w.prodId->AsString().size() + w.prodId2->AsString().size() +
               w.barcode->AsString().size() + w.name->AsString().size() +
               w.itemId->AsString().size() + w.itemName->AsString().size();
    }
    // The other columns: SALE_PRICE, COST_PRICE, TAX_RATE, SERIAL_NO, WEIGHT, UPDATED_AT (8
    // bytes), STOCK_QTY, CREATED_ON, OPEN_TIME (4), PACK_QTY (2), IS_ACTIVE (1), SUPPLIER_ID
    // (CHAR(8)), MEMO (null).
    raw += static_cast<size_t>(w.cds.RecordCount()) * (6 * 8 + 3 * 4 + 2 + 1 + 8);

    RecordProperty("held_bytes", std::to_string(held));
    RecordProperty("raw_bytes", std::to_string(raw));
    EXPECT_LE(held, raw * 2) << "held " << held << " bytes for " << raw << " raw bytes";

    // The rows are the loaded ones, in order.
    w.cds.Last();
    EXPECT_EQ(w.prodId->AsString(), "P0049999");
    EXPECT_EQ(w.name->AsString(), "Product name number 49999");
    w.cds.Close();
    EXPECT_LT(HeapInUse() - before, held / 10);  // closing gives the rows back
}

}  // namespace
