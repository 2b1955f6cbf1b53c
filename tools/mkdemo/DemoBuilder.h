// Writes the demo shop's catalogue and products as an isql-fb script of INSERT statements.
// Texts go out as code page 950 bytes; the same options always give the same script.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tools/mkdemo/Big5Encoder.h"
#include "tools/mkdemo/DemoContent.h"
#include "tools/mkdemo/Random.h"

namespace mkdemo {

class DemoBuilder {
  public:
    struct Options {
        long products = 2000;
        // Products that the unclassified-product query lists: codes of retired categories,
        // misspelt codes and empty codes. A tenth as many again carry a null code.
        long unclassified = 150;
    };

    explicit DemoBuilder(const Options& options);

    // Throws std::invalid_argument when the counts do not fit together.
    void Write(std::ostream& out);

    static long NullCodedCount(long unclassified) { return unclassified / 10; }

  private:
    enum class Kind { Classified, Retired, Misspelt, Empty, NullCode };

    struct MinorRef {
        const MajorCategory* major;
        const MinorCategory* minor;
    };

    void WriteCategories(std::ostream& out);
    void WriteProducts(std::ostream& out);
    std::vector<Kind> ProductKinds();
    std::string ProductRow(long index, Kind kind);
    std::string ProductName(const MajorCategory& major, const MinorCategory& minor, long index);
    std::string Misspell(const std::string& code);
    std::string Barcode(long index);
    long long PriceCents();
    static std::string PriceLiteral(long long cents);
    std::string Memo(long index);

    std::string Text(const std::string& utf8);  // a quoted Big5 literal
    static std::string Quote(const std::string& bytes);

    Options options_;
    Random random_;
    Big5Encoder big5_;
    std::vector<MinorRef> minors_;
    std::set<std::string> minorCodes_;
};

}  // namespace mkdemo
