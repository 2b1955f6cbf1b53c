// The sizes of one bench run: the database it builds and the work it measures.
#pragma once

#include <string>

namespace bench {

struct BenchSizes {
    // The database.
    long products = 200000;
    long unclassified = 50000;  // products whose code matches no minor category
    long majors = 20;
    long middles = 500;
    long minors = 10000;
    // The work.
    long viewRows = 50000;    // row limit of the view
    long batchRows = 10000;   // rows adjusted in one batch and saved in one transaction
    long scrollSmall = 1000;  // rows in the list for the first page paint
    long scrollLarge = 50000;
    int rounds = 5;

    static BenchSizes Quick() {
        BenchSizes s;
        s.products = 2000;
        s.unclassified = 500;
        s.majors = 5;
        s.middles = 25;
        s.minors = 200;
        s.viewRows = 500;
        s.batchRows = 200;
        s.scrollSmall = 100;
        s.scrollLarge = 500;
        s.rounds = 2;
        return s;
    }

    // A file name that tells the database's sizes, so a database is reused only for the same.
    std::string DatabaseName() const {
        return "bench-" + std::to_string(products) + "p-" + std::to_string(unclassified) + "u-" +
               std::to_string(majors) + "-" + std::to_string(middles) + "-" +
               std::to_string(minors) + ".fdb";
    }
};

}  // namespace bench
