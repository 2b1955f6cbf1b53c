// What must hold for any text typed into the row-limit box: the parser accepts exactly optional
// blanks, decimal digits and optional blanks with a value up to 2147483647, and refuses every
// other text with its one message. Used by the fuzzer and the bad-input tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/Catalogue.h"
#include "platform/db/DBErrors.h"

namespace fuzzprops {

// The rule, written out on its own.
inline std::optional<int32_t> RowLimitRule(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (b == e) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = b; i < e; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > INT32_MAX) return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

inline std::string CheckRowLimit(std::string_view text) {
    const std::optional<int32_t> want = RowLimitRule(text);
    try {
        const int32_t got = catalogue::ParseRowLimit(text);
        if (!want) return "accepted a text the rule refuses";
        if (got != *want) return "parsed to another value";
    } catch (const EDatabaseError& e) {
        if (want) return "refused a text the rule accepts";
        if (std::string(e.what()) != catalogue::kRowLimitMessage) return "another message";
    } catch (...) {
        return "threw something other than EDatabaseError";
    }
    return {};
}

}  // namespace fuzzprops
