// The terminal key decoder on arbitrary bytes: the keys must not depend on
// how the terminal's reads cut the bytes. The first byte gives the number of
// cuts (up to 7), the next ones where they fall; the rest is what was typed.
#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "platform/terminal/terminal_keys.h"

namespace {

std::vector<std::uint16_t> decode(const char* bytes, std::size_t size, const std::vector<std::size_t>& cuts) {
    pc::terminal::key_decoder decoder;
    std::vector<std::uint16_t> keys;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        const std::vector<std::uint16_t> got = decoder.feed(bytes + from, cut - from);
        keys.insert(keys.end(), got.begin(), got.end());
        from = cut;
    }
    std::vector<std::uint16_t> got = decoder.feed(bytes + from, size - from);
    keys.insert(keys.end(), got.begin(), got.end());
    got = decoder.flush();
    keys.insert(keys.end(), got.begin(), got.end());
    fuzz::require(!decoder.holding(), "nothing is held after a flush");
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t cut_count = std::min<std::size_t>(data[0] % 8, size - 1);
    const char* typed = reinterpret_cast<const char*>(data + 1 + cut_count);
    const std::size_t typed_size = size - 1 - cut_count;
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < cut_count; ++i)
        cuts.push_back(typed_size == 0 ? 0 : data[1 + i] % (typed_size + 1));
    std::sort(cuts.begin(), cuts.end());

    const std::vector<std::uint16_t> whole = decode(typed, typed_size, {});
    fuzz::require(decode(typed, typed_size, cuts) == whole, "a read cut anywhere gives the same keys");
    return 0;
}
