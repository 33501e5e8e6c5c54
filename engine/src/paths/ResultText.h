// The signed text of a path, already in the block that is handed to the caller, so that a
// large document is not copied once more on its way out.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace notar2 {

class ResultText {
  public:
    // A block of `length` bytes for the caller of the constructor to fill.  Throws
    // std::bad_alloc when memory is exhausted.
    explicit ResultText(std::size_t length);
    explicit ResultText(std::string_view text);
    // Takes over `block`, a block of malloc of more than `length` bytes whose first `length`
    // bytes are or will be the text.
    static ResultText adopt(char* block, std::size_t length);
    // Takes over `block`, whose text of `length` bytes begins `offset` bytes into it, with
    // more than offset + length bytes.
    static ResultText adoptAt(char* block, std::size_t offset, std::size_t length);

    char* data() { return text_.get(); }
    std::size_t size() const { return length_; }
    // The NUL-terminated text for NOTAR_RESULT, which the caller frees with FreeString.
    char* release() { return text_.release(); }

  private:
    ResultText(char* block, std::size_t length);

    struct Release {
        void operator()(char* text) const;
    };
    std::unique_ptr<char, Release> text_;
    std::size_t length_;
};

}  // namespace notar2
