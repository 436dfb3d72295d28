// libFuzzer target of the XML reader: arbitrary bytes through Load under several options, the
// tree through ToXmlText, and the written text through Load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "xml/xml_node.h"

namespace {

// A heap copy of exactly the bytes and one zero, so the sanitizer sees any read past the text.
std::unique_ptr<char[]> ZeroTerminatedCopy(const char* bytes, std::size_t size) {
    std::unique_ptr<char[]> copy(new char[size + 1]);
    if (size > 0) std::memcpy(copy.get(), bytes, size);
    copy[size] = '\0';
    return copy;
}

// Loads text, checks that every position Load hands back lies inside it, then writes the tree.
void LoadAndWrite(const char* text, XmlParseOptions options, std::string* written) {
    const std::size_t length = std::strlen(text);
    XmlNode root;
    const char* end = root.Load(text, options);
    if (end != nullptr && (end < text || end > text + length)) std::abort();
    if (options.errorOccurred != (options.errorCode != XmlErrorCode::None)) std::abort();
    if (options.errorOccurred &&
        (options.errorPosition < text || options.errorPosition > text + length)) {
        std::abort();
    }
    if (written == nullptr) return;
    XmlWriteOptions writeOptions;
    writeOptions.indent = length % 2 == 0;  // both layouts, chosen by the input
    *written = root.ToXmlText(writeOptions);
    if (writeOptions.depth != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::unique_ptr<char[]> text =
        ZeroTerminatedCopy(reinterpret_cast<const char*>(data), size);

    XmlParseOptions trimmed;
    trimmed.trimText = true;
    XmlParseOptions skipping;
    skipping.skipMismatchedEndTags = true;
    XmlParseOptions unescaped;
    unescaped.escapeChar = '\0';
    unescaped.decodeEntities = false;

    std::string written;
    LoadAndWrite(text.get(), XmlParseOptions(), &written);
    LoadAndWrite(text.get(), trimmed, nullptr);
    LoadAndWrite(text.get(), skipping, nullptr);
    LoadAndWrite(text.get(), unescaped, nullptr);

    const std::unique_ptr<char[]> rewritten = ZeroTerminatedCopy(written.data(), written.size());
    LoadAndWrite(rewritten.get(), XmlParseOptions(), nullptr);
    return 0;
}
