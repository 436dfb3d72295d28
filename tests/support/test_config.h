// A complete English updater.config.xml built in a test, with ways to drop or change single keys.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The configuration file a test installs: every "URL" and "String" key with an English value, in
// the file's usual order. Drop, Set and Append change it before it is written.
class TestConfig {
public:
    TestConfig();

    // The value the complete file gives `key` (URL or String).
    static std::string DefaultValue(const std::string& key);

    // Removes every element with this key.
    TestConfig& Drop(const std::string& key);
    // Gives the first element with this key the value `value` (an attribute text, written as is).
    TestConfig& Set(const std::string& key, const std::string& value);
    // Adds an element at the end: <element Key="key" Value="value" />.
    TestConfig& Append(const std::string& element, const std::string& key, const std::string& value);

    std::string Text() const;
    // Writes Text() as updater.config.xml in `directory`.
    void WriteTo(const std::filesystem::path& directory) const;

private:
    struct Entry {
        std::string element;
        std::string key;
        std::string value;
    };
    std::vector<Entry> entries_;
};

}  // namespace testing_support
