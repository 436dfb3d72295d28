// Counts in messages: "1 file", "2 files".
#include "rules/counted.h"

std::string Counted(std::uint64_t count, std::string_view singular, std::string_view plural) {
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}
