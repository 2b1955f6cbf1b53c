#include <gtest/gtest.h>

#include "tests/support/WindowFixture.h"
#include "ui/FrmTavrel.h"

namespace {

const char* kCategories = R"(
INSERT INTO PROD_TOPITEM VALUES ('A', 'Food');
INSERT INTO PROD_TOPITEM VALUES ('B', 'Drink');
INSERT INTO PROD_HIITEM VALUES ('A01', 'Snacks', 'A');
INSERT INTO PROD_HIITEM VALUES ('A02', 'Noodles', 'A');
INSERT INTO PROD_HIITEM VALUES ('B01', 'Tea', 'B');
INSERT INTO PROD_ITEM VALUES ('A0101', 'Chips', 'A01');
INSERT INTO PROD_ITEM VALUES ('A0102', 'Crackers', 'A01');
INSERT INTO PROD_ITEM VALUES ('A0201', 'Cup noodles', 'A02');
INSERT INTO PROD_ITEM VALUES ('B0101', 'Green tea', 'B01');
)";

class CascadeTest : public testui::WindowTest {};

TEST_F(CascadeTest, StartUpLoadsTheFirstCategoryAtEveryLevel) {
    OpenWindow(kCategories);
    EXPECT_EQ(log.Executions("from PROD_HIITEM"), 2);
    EXPECT_EQ(log.Executions("from PROD_ITEM"), 4);
    EXPECT_EQ(form->CDS_TOP->RecordCount(), 2);
    EXPECT_EQ(form->CDS_MID->Fields(0)->AsString(), "A01");
    EXPECT_EQ(form->CDS_PDITEM->RecordCount(), 2);
    EXPECT_EQ(form->CDS_PDITEM->Fields(0)->AsString(), "A0101");
}

}  // namespace
