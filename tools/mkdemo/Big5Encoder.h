// UTF-8 to code page 950 through glibc's iconv.
#pragma once

#include <iconv.h>

#include <string>

namespace mkdemo {

class Big5Encoder {
  public:
    Big5Encoder();
    ~Big5Encoder();
    Big5Encoder(const Big5Encoder&) = delete;
    Big5Encoder& operator=(const Big5Encoder&) = delete;

    // Throws std::runtime_error for text that has no code page 950 form.
    std::string Encode(const std::string& utf8);

  private:
    iconv_t cd_;
};

}  // namespace mkdemo
