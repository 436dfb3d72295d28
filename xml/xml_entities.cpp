// Entity references of the XML reader: the default table, decoding, encoding and blank tests.
#include "xml/xml_entities.h"

#include <array>
#include <cstring>

namespace {

// The reference text of a row: the bytes its length claims that are also before its zero, so a
// row whose length or terminator is wrong can never make a walk step past its text.
std::string_view ReferenceOf(const XmlEntity& row) {
    const std::size_t stored = strnlen(row.reference, sizeof row.reference);
    const std::size_t claimed = row.length > 0 ? static_cast<std::size_t>(row.length) : 0;
    return std::string_view(row.reference, claimed < stored ? claimed : stored);
}

}  // namespace

const XmlEntityTable DefaultEntities{{
    {'&', "&amp;", 5},
    {'"', "&quot;", 6},
    {'\'', "&apos;", 6},
    {'<', "&lt;", 4},
    {'>', "&gt;", 4},
}};

std::string XmlEntityTable::DecodeEntities(std::string_view text) const {
    // Bytes that start some reference; every other byte is copied without trying the rows.
    std::array<bool, 256> startsReference{};
    for (const XmlEntity& row : rows) {
        const std::string_view reference = ReferenceOf(row);
        if (!reference.empty()) startsReference[static_cast<unsigned char>(reference[0])] = true;
    }
    std::string decoded;
    decoded.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        bool replaced = false;
        if (startsReference[static_cast<unsigned char>(text[at])]) {
            const std::string_view rest = text.substr(at);
            for (const XmlEntity& row : rows) {
                const std::string_view reference = ReferenceOf(row);
                if (!reference.empty() && rest.starts_with(reference)) {
                    decoded.push_back(row.character);
                    at += reference.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) decoded.push_back(text[at++]);
    }
    return decoded;
}

std::string XmlEntityTable::EncodeEntities(std::string_view text) const {
    std::array<const XmlEntity*, 256> rowOf{};
    // Filled backwards so that earlier rows overwrite later ones; a row with no reference text
    // would delete its character, so it encodes nothing.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (!ReferenceOf(*row).empty()) rowOf[static_cast<unsigned char>(row->character)] = &*row;
    }
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const XmlEntity* row = rowOf[static_cast<unsigned char>(c)];
        if (row != nullptr) {
            encoded.append(ReferenceOf(*row));
        } else {
            encoded.push_back(c);
        }
    }
    return encoded;
}

bool IsXmlWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsBlank(std::string_view text) {
    for (const char c : text) {
        if (!IsXmlWhiteSpace(c)) return false;
    }
    return true;
}
