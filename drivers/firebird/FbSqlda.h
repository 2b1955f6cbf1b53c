// An XSQLDA of the client library with room for a given number of columns or parameters.
#pragma once

#include <ibase.h>

#include <memory>

namespace dbxfb {

class FbSqlda {
  public:
    explicit FbSqlda(int capacity = 16) { Reserve(capacity); }
    XSQLDA* Get() { return da_; }
    int Count() const { return da_->sqld; }
    int Capacity() const { return da_->sqln; }
    // Makes room for `count` entries; the entries' contents are lost when it grows.
    void Reserve(int count);
    XSQLVAR& Var(int index) { return da_->sqlvar[index]; }
    const XSQLVAR& Var(int index) const { return da_->sqlvar[index]; }

  private:
    std::unique_ptr<unsigned char[]> storage_;
    XSQLDA* da_ = nullptr;
};

}  // namespace dbxfb
