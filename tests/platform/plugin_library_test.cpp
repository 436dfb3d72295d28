// Tests of run-time plug-in loading.
#include "platform/plugin_library.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

TEST(PluginLibraryTest, FindsTheEntryPointAndCallsIt) {
    testing_support::TempDir dir;
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    platform::PluginLibrary plugin;
    ASSERT_TRUE(plugin.Load(REGISTER_MARKER_PLUGIN));
    EXPECT_EQ(plugin.LoadFailure(), "");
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
    EXPECT_NE(plugin.LoadFailure().find("flash.ocx"), std::string::npos) << plugin.LoadFailure();
    EXPECT_NE(plugin.LoadFailure().find("No such file"), std::string::npos) << plugin.LoadFailure();
}

TEST(PluginLibraryTest, FileThatIsNoLibraryDoesNotLoad) {
    testing_support::TempDir dir;
    const auto path = dir.Write("flash.ocx", "MZ\x90\x00 not an ELF file");
    platform::PluginLibrary plugin;
    EXPECT_FALSE(plugin.Load(path.string()));
    EXPECT_NE(plugin.LoadFailure().find("flash.ocx"), std::string::npos) << plugin.LoadFailure();
}

TEST(PluginLibraryTest, LoadThatSucceedsForgetsTheEarlierFailure) {
    testing_support::TempDir dir;
    platform::PluginLibrary plugin;
    EXPECT_FALSE(plugin.Load((dir / "flash.ocx").string()));
    ASSERT_TRUE(plugin.Load(NO_ENTRY_PLUGIN));
    EXPECT_EQ(plugin.LoadFailure(), "");
}

}  // namespace
