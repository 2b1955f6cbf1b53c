#include "platform/dbx/Big5Codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace big5 {

namespace {

constexpr const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// One converter per direction, opened on first use and reset before each text; a lock makes it
// safe from any thread. No thread-local storage: the driver plug-in compiles this file in, and
// a plug-in with thread-local storage cannot be unloaded cleanly.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    std::mutex& Lock() { return lock_; }

    // Converts `in`; at a byte sequence that cannot be converted, `onError` appends its
    // replacement and returns how many input bytes to skip.
    template <class OnError>
    std::string Run(std::string_view in, OnError onError) {
        std::string out;
        out.reserve(in.size() * 3 / 2 + 4);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[1024];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (rc != static_cast<size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: an invalid or unconvertible sequence at src.
            size_t skip = onError(std::string_view(src, srcLeft), out);
            if (skip == 0 || skip > srcLeft) skip = srcLeft;
            src += skip;
            srcLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

  private:
    iconv_t cd_;
    std::mutex lock_;
};

// Length of the UTF-8 sequence that starts with b (1 for a stray byte).
size_t Utf8Length(unsigned char b) {
    if (b >= 0xF0 && b <= 0xF4) return 4;
    if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
    if (b >= 0xC2) return 2;
    return 1;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Without the system's converter: ASCII as it is, every other sequence through `onError`.
template <class OnError>
std::string AsciiOnly(std::string_view in, OnError onError) {
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        if (static_cast<unsigned char>(in[i]) < 0x80) {
            out += in[i++];
        } else {
            i += onError(in.substr(i), out);
        }
    }
    return out;
}

}  // namespace

std::string ToUtf8(std::string_view cp950) {
    if (IsAscii(cp950)) return std::string(cp950);
    static Converter converter("UTF-8", "CP950");
    const std::lock_guard<std::mutex> lock(converter.Lock());
    if (!converter.Ok()) {
        return AsciiOnly(cp950, [](std::string_view, std::string& out) -> size_t {
            out += kReplacement;
            return 1;
        });
    }
    return converter.Run(cp950, [](std::string_view rest, std::string& out) -> size_t {
        out += kReplacement;
        const auto lead = static_cast<unsigned char>(rest[0]);
        // A lead byte with a proper trail byte is one (unmapped) character.
        if (IsLeadByte(lead) && rest.size() > 1 &&
            IsTrailByte(static_cast<unsigned char>(rest[1]))) {
            return 2;
        }
        return 1;
    });
}

std::string FromUtf8(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    static Converter converter("CP950", "UTF-8");
    const std::lock_guard<std::mutex> lock(converter.Lock());
    auto onError = [](std::string_view rest, std::string& out) -> size_t {
        out += '?';
        return Utf8Length(static_cast<unsigned char>(rest[0]));
    };
    if (!converter.Ok()) return AsciiOnly(utf8, onError);
    return converter.Run(utf8, onError);
}

}  // namespace big5
