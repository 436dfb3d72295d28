// Name collation: folded comparison, then raw bytes.
#include "platform/collation.h"

#include <string>

namespace platform {
namespace {

unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

int CompareBytes(std::string_view a, std::string_view b, bool fold) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (fold) {
            x = FoldAscii(x);
            y = FoldAscii(y);
        }
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int CollateNames(std::string_view a, std::string_view b, bool caseSensitive) {
    const int folded = CompareBytes(a, b, true);
    if (folded != 0 || !caseSensitive) return folded;
    return CompareBytes(a, b, false);
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace platform
