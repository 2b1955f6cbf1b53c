// The parameters of a prepared statement: its input description, one buffer per parameter
// reused from one execute to the next, and the binding of the interface's values to them.
#pragma once

#include <ibase.h>

#include <string>
#include <string_view>
#include <vector>

#include "drivers/firebird/DbxInterface.h"
#include "drivers/firebird/FbApi.h"
#include "drivers/firebird/FbSqlda.h"

namespace dbxfb {

// A parameter's type as the statement's input description gives it.
struct Described {
    short type = 0, scale = 0, subType = 0, length = 0;  // sqltype without the null flag
    dbx::FieldKind kind = dbx::FieldKind::Unknown;
};

// The type a value is bound in.
struct Target {
    short type = 0, scale = 0, subType = 0;
    int length = 0;
};

class FbParams {
  public:
    // Reads the input description of a statement just prepared. Raises the client library's
    // error with `failure` as the driver's text.
    void Describe(const FbApi& api, isc_stmt_handle* statement, const char* failure);
    int Count() const { return static_cast<int>(params_.size()); }
    // The description to execute with; nullptr for a statement without parameters.
    XSQLDA* Get() { return Count() > 0 ? da_.Get() : nullptr; }

    // Binds a value to the parameter `index`. A value of the parameter's kind that fits its
    // type goes in that type exactly; any other value goes in its own kind's type, for the
    // server to convert; a null goes in the parameter's type.
    void Bind(int index, const dbx::Value& value);
    // Writes the contents of every non-null blob parameter as a new blob in the transaction
    // `tx`, afresh at each execute, and binds their identities.
    void CreateBlobs(const FbApi& api, isc_db_handle* db, isc_tr_handle* tx);

  private:
    struct Param {
        std::string bytes;               // text (VARCHAR with its length prefix), blob content
        alignas(8) char fixed[16] = {};  // numbers, dates, a blob id
        short ind = -1;
        bool blob = false;  // created in the statement's transaction at execute
    };
    void BindNull(int index);
    char* Put(int index, const dbx::Value& value, Target& t);
    char* PutText(int index, std::string_view text, Target& t);
    char* PutVarying(int index, std::string_view text, Target& t);
    void CheckTextLength(int index, std::string_view text) const;

    FbSqlda da_{8};
    std::vector<Described> described_;
    std::vector<Param> params_;
};

}  // namespace dbxfb
