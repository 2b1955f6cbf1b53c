// The demo shop's catalogue and word lists, written as UTF-8; the builder converts every text
// to code page 950 on output.
#pragma once

#include <string>
#include <vector>

namespace mkdemo {

struct MinorCategory {
    std::string code;
    std::string name;
};

struct MiddleCategory {
    std::string code;
    std::string name;
    std::vector<MinorCategory> minors;
};

struct MajorCategory {
    std::string code;
    std::string name;
    std::vector<MiddleCategory> middles;
    std::vector<std::string> variants;  // words put before a product's noun
    std::vector<std::string> sizes;     // pack sizes put after it
    int priceLow;                       // whole dollars
    int priceHigh;
    int taxPermille;  // 50 = 5 %
};

// A category code that no longer exists, as products still carry it.
struct RetiredCategory {
    std::string code;
    std::string name;
    std::string major;  // the major category its products came from; empty: any
};

const std::vector<MajorCategory>& Catalogue();
const std::vector<std::string>& Brands();
const std::vector<std::string>& Memos();
const std::vector<RetiredCategory>& RetiredCategories();

}  // namespace mkdemo
