// What must hold for any bytes given to the definitions-file reader, checked by the fuzzer and
// by the bad-input tests alike. Each check returns "" when it holds, else what went wrong.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/IniFile.h"

namespace fuzzprops {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

inline bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// The parsed sections written back in the layout the reader documents. A blank before the ']'
// keeps a name that ends in a lead byte from taking the ']' as its trail byte.
inline std::string Serialize(const std::vector<TIniSection>& sections) {
    std::string text;
    for (const TIniSection& section : sections) {
        text += "[" + section.name + " ]\n";
        for (const auto& [key, value] : section.entries) text += key + "=" + value + "\n";
    }
    return text;
}

inline std::string CheckIni(std::string_view bytes) {
    std::vector<TIniSection> sections;
    try {
        sections = ParseIni(bytes);
    } catch (...) {
        return "ParseIni threw";
    }
    for (size_t i = 0; i < sections.size(); ++i) {
        const TIniSection& s = sections[i];
        if (HasLineBreak(s.name)) return "a section name holds a line break";
        if (!s.name.empty() && (IsBlank(s.name.front()) || IsBlank(s.name.back()))) {
            return "a section name keeps its blanks";
        }
        for (size_t j = 0; j < i; ++j) {
            if (SameText(sections[j].name, s.name)) return "a section name is there twice";
        }
        for (const auto& [key, value] : s.entries) {
            if (key.empty()) return "an empty key";
            if (HasLineBreak(key) || HasLineBreak(value))
                return "a key or value holds a line break";
            if (key.find('=') != std::string::npos) return "a key holds '='";
            if (IsBlank(key.front()) || IsBlank(key.back())) return "a key keeps its blanks";
            if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))) {
                return "a value keeps its blanks";
            }
        }
    }
    // What was read, written back and read again, is read the same.
    const std::vector<TIniSection> again = ParseIni(Serialize(sections));
    if (again.size() != sections.size()) return "written back, the sections differ in number";
    for (size_t i = 0; i < sections.size(); ++i) {
        if (again[i].name != sections[i].name || again[i].entries != sections[i].entries) {
            return "written back, section " + std::to_string(i) + " reads differently";
        }
    }
    // The file object gives the first entry of a key of the first section of a name.
    const TIniFile file = TIniFile::FromBytes(bytes);
    for (const TIniSection& s : sections) {
        if (!file.SectionExists(s.name)) return "a parsed section is not found";
        for (const auto& [key, value] : s.entries) {
            std::string first;
            for (const auto& [k, v] : s.entries) {
                if (SameText(k, key)) {
                    first = v;
                    break;
                }
            }
            if (file.ReadString(s.name, key, "\x01missing") != first) {
                return "a lookup does not give the first entry of its key";
            }
        }
    }
    return {};
}

}  // namespace fuzzprops
