// The measuring stick: libfbclient driven directly for the tool's statements. Each statement is
// prepared once, bound, executed and fetched; a row is kept by copying the fetch buffer, with
// blob contents read as the tool reads them. The save writes the provider's where-all updates,
// each distinct statement prepared once per save.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/FbClient.h"
#include "bench/FbStatement.h"

namespace bench {

class FbDirectPath {
  public:
    explicit FbDirectPath(std::string database);
    ~FbDirectPath();

    void Open();
    void Close();

    // The work list with at most `limit` rows; returns the rows kept.
    long View(long limit);
    // Lets go of the kept rows.
    void Release();
    // `count` lookups of `code`, each row of the list taking the code and the name found.
    long Lookups(const std::string& code, long count);
    // Writes the adjusted rows in one transaction; returns the rows updated (each exactly one).
    long Save();
    // The three category lists of the start-up, each for the first row of the one above.
    long StartupLists();

    long Rows() const { return rows_; }
    // The bytes of the values kept: text and blob bytes as stored, 8 for any other value,
    // nothing for a null.
    uint64_t RawBytes() const;
    // The kept rows' PROD_ID, PD_ITEMID and PD_ITEMNAME (the first `count`), for restoring them.
    struct Key {
        std::string id, code, name;
        bool codeNull = false, nameNull = false;
    };
    std::vector<Key> Keys(long count) const;
    // Puts those rows' code and name back, in one transaction.
    void Restore(const std::vector<Key>& keys);
    // Rows of PRODUCT that carry `code`.
    long CountWithCode(const std::string& code);

  private:
    const char* RowAt(long row) const {
        return arena_.data() + rowSize_ * static_cast<size_t>(row);
    }
    int ColumnIndex(const char* name) const;

    std::string database_;
    FbClient db_;
    isc_tr_handle read_ = 0;  // read committed, read-only: prepares, the view, the lookups
    std::unique_ptr<FbStatement> view_, lookup_;
    std::vector<char> arena_;
    size_t rowSize_ = 0;
    long rows_ = 0;
    std::vector<int> blobColumns_;
    std::string blobText_;
    std::vector<uint32_t> blobStart_;  // per row and blob column
    std::vector<std::string> newCode_, newName_;
    long adjusted_ = 0;
};

}  // namespace bench
