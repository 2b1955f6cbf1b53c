// Builds the bench's embedded database: the catalogue schema of tools/schema, the three category
// levels and the products with every extra column of PRODUCT, written through libfbclient with
// prepared inserts. The same sizes always give the same data.
#pragma once

#include <string>

#include "bench/BenchSizes.h"

namespace bench {

class BenchDatabase {
  public:
    BenchDatabase(std::string path, const BenchSizes& sizes, std::string schemaFile);

    // Builds the file unless it is there; a build goes to a temporary name first, so a failed
    // one leaves nothing behind. Returns true when it built the file.
    bool Ensure();

    // The minor categories' codes: "I" and five digits from 1; unclassified products carry
    // codes of retired categories, codes in lower case or an empty code.
    static std::string MinorCode(long index);

  private:
    void Build(const std::string& path);
    const std::string path_;
    const BenchSizes sizes_;
    const std::string schemaFile_;
};

}  // namespace bench
