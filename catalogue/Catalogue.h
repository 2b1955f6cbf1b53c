// The four tables as the program uses them: the persistent fields of each list (column, kind,
// width in bytes, required flag, display label) and the statements that read them.
#pragma once

#include <cstdint>
#include <string_view>

class TDataSet;

namespace catalogue {

struct FieldDecl {
    const char* column;
    enum Kind { String, Float } kind;
    int size;            // bytes, for strings
    bool required;
    const char* label;   // display label as UTF-8, "" for none
};

// PROD_TOPITEM, PROD_HIITEM, PROD_ITEM: code (field 0) and name (field 1).
extern const FieldDecl kTopFields[2];
extern const FieldDecl kMidFields[2];
extern const FieldDecl kItemFields[2];
// PRODUCT: the seven fields of the work list.
extern const FieldDecl kProductFields[7];

// Adds the declared fields to a dataset, each named after the dataset and its column
// ("CDS_PROD" + "PD_ITEMID"), labels in code page 950.
void DeclareFields(TDataSet& dataSet, const FieldDecl* decls, int count);
template <int N>
void DeclareFields(TDataSet& dataSet, const FieldDecl (&decls)[N]) {
    DeclareFields(dataSet, decls, N);
}

// The top list's design-time statement (run as it stands).
extern const char* const kTopListSql;
// The middle categories of one major category; one parameter: the top code.
extern const char* const kMidListSql;
// The minor categories of one middle category; one parameter: the middle code.
extern const char* const kItemListSql;
// Design-time statements of SQL_MID, SQL_PDITEM and SQL_PROD (never run: every open of those
// lists supplies its own).
extern const char* const kMidDesignSql;
extern const char* const kItemDesignSql;
extern const char* const kProductDesignSql;
// Unclassified products, lowest barcodes first; one parameter: the row limit.
extern const char* const kUnclassifiedSql;
// The category lookup; one parameter: the code.
extern const char* const kCategoryLookupSql;

// The row limit typed by the operator: optional blanks, digits, optional blanks, 0 to
// 2147483647. Anything else raises EDatabaseError with kRowLimitMessage.
int32_t ParseRowLimit(std::string_view text);
extern const char* const kRowLimitMessage;

}  // namespace catalogue
