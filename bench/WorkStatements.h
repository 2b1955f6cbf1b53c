// The statements every path of the bench runs, as the tool's window and its provider give them.
#pragma once

#include <string>
#include <vector>

namespace bench {

// The work list, the category lookup and the three category lists of the window.
extern const char* const kViewSql;
extern const char* const kLookupSql;
extern const char* const kTopSql;
extern const char* const kMidSql;
extern const char* const kItemSql;

// The update of one saved row as the provider writes it: the changed code and name, then every
// compared column (all but blobs), "is null" where the loaded value was null.
std::string UpdateWhereAll(const std::vector<std::string>& columns,
                           const std::vector<bool>& compared, const std::vector<bool>& isNull);

}  // namespace bench
