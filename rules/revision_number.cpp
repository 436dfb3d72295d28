// Revision numbers read from text.
#include "rules/revision_number.h"

#include <climits>

namespace {

bool IsAtoiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int RevisionFromLine(const char* line) {
    while (IsAtoiBlank(*line)) ++line;
    bool negative = false;
    if (*line == '+' || *line == '-') negative = *line++ == '-';
    long long value = 0;
    // Clamped as the C runtime does, instead of overflowing.
    for (; *line >= '0' && *line <= '9'; ++line) {
        value = value * 10 + (*line - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}
