// Tests of run-time plug-in loading.
#include "platform/plugin_library.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

TEST(PluginLibraryTest, FindsTheEntryPointAndCallsIt) {
    testing_support::TempDir dir;
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    platform::PluginLibrary plugin;
    ASSERT_TRUE(plugin.Load(REGISTER_MARKER_PLUGIN));
    void* entry = plugin.Find("DllRegisterServer");
    ASSERT_NE(entry, nullptr);
    reinterpret_cast<int (*)()>(entry)();
    EXPECT_TRUE(std::filesystem::exists(dir / "plugin.registered"));
}

TEST(PluginLibraryTest, MissingSymbolIsNull) {
    platform::PluginLibrary plugin;
    ASSERT_TRUE(plugin.Load(NO_ENTRY_PLUGIN));
    EXPECT_EQ(plugin.Find("DllRegisterServer"), nullptr);
    EXPECT_NE(plugin.Find("SomethingElse"), nullptr);
}

TEST(PluginLibraryTest, MissingFileDoesNotLoad) {
    testing_support::TempDir dir;
    platform::PluginLibrary plugin;
    EXPECT_FALSE(plugin.Load((dir / "flash.ocx").string()));
    EXPECT_EQ(plugin.Find("DllRegisterServer"), nullptr);
}

TEST(PluginLibraryTest, FileThatIsNoLibraryDoesNotLoad) {
    testing_support::TempDir dir;
    const auto path = dir.Write("flash.ocx", "MZ\x90\x00 not an ELF file");
    platform::PluginLibrary plugin;
    EXPECT_FALSE(plugin.Load(path.string()));
}

}  // namespace
