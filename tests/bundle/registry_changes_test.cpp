// The registry side of the journal of machine changes, in a key of the
// tests' own: what a change finds, and how it is put back, by the object
// that made it or from its journal line alone (as the runner does).
#include "registry_changes.h"

#include <gtest/gtest.h>

#include <string>

namespace tollimer::testing {
namespace {

using Kind = RegistryBefore::Kind;

const std::string kOwn = "HKCU\\Software\\Tollimer tests";

bool Same(const RegistryBefore& a, const RegistryBefore& b) {
  return a.kind == b.kind && a.absentKey == b.absentKey && a.type == b.type && a.data == b.data;
}

void Set(const std::string& key, const std::string& value, DWORD type, const std::string& data) {
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, Utf16(key.substr(5)).c_str(), Utf16(value).c_str(), type, data.data(),
                            static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
}

TEST(RegistryChangesTest, EachValueSetForAWhileIsPutBackAsItWas) {
  const RegistryBefore untouched = ReadBefore(kOwn, "");
  const std::string key = kOwn + "\\scratch\\inner";
  {
    const wchar_t one[] = L"one";
    const RegistryValue first(key, "v", REG_SZ, one, sizeof one);
    ASSERT_TRUE(first.ok());
    const RegistryBefore set = ReadBefore(key, "v");
    EXPECT_EQ(set.kind, Kind::kValue);
    EXPECT_EQ(set.type, static_cast<std::uint32_t>(REG_SZ));
    EXPECT_EQ(set.data, std::string(reinterpret_cast<const char*>(one), sizeof one));
    {
      // Another type, and a text stored without its terminator (the system
      // adds one when the character after the given bytes is one), over it.
      const RegistryValue second(key, "v", REG_EXPAND_SZ, L"twX", 4);
      ASSERT_TRUE(second.ok());
      EXPECT_EQ(ReadBefore(key, "v").data, std::string("t\0w\0", 4));
    }
    EXPECT_TRUE(Same(ReadBefore(key, "v"), set));
    {
      const DWORD number = 7;
      const RegistryValue third(key, "w", REG_DWORD, &number, sizeof number);
      ASSERT_TRUE(third.ok());
    }
    EXPECT_EQ(ReadBefore(key, "w").kind, Kind::kValueAbsent);
    EXPECT_TRUE(Same(ReadBefore(key, "v"), set));
  }
  EXPECT_TRUE(Same(ReadBefore(kOwn, ""), untouched));
}

TEST(RegistryChangesTest, AChangeLeftBehindIsUndoneFromItsJournalLine) {
  // The key of the tests' own, journaled: whatever this case leaves goes
  // with it.
  const RegistryValue own(kOwn, "in use", REG_SZ, L"", sizeof(wchar_t));
  ASSERT_TRUE(own.ok());
  const std::string key = kOwn + "\\left";
  const std::string name = "URL Protocol";
  const struct {
    const char* name;
    void (*before)(const std::string& key, const std::string& name);
    std::string now;  // what the change leaves, in the check's words
  } cases[] = {
      {"no key", [](const std::string&, const std::string&) {}, "the key " + key + " exists"},
      {"the key without the value", [](const std::string& k, const std::string&) { Set(k, "other", REG_SZ, "x"); },
       "the value is this text (type 1): rec"},
      {"a value", [](const std::string& k, const std::string& n) { Set(k, n, REG_BINARY, std::string("\0\1", 2)); },
       "the value is this text (type 1): rec"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    row.before(key, name);
    const RegistryChange made{"1", "bundle_tests.exe", key, name, ReadBefore(key, name)};
    // What the runner reads back is what was written.
    const Journal journal = ReadJournal(ChangeLine(made));
    ASSERT_EQ(journal.changes.size(), 1u);
    const RegistryChange& read = journal.changes[0];
    Set(key, name, REG_SZ, std::string("r\0e\0c\0\0\0", 8));
    std::string now;
    EXPECT_FALSE(HoldsBefore(read, &now));
    EXPECT_EQ(now, row.now);
    EXPECT_TRUE(Undo(read));
    EXPECT_TRUE(HoldsBefore(read, &now)) << now;
    EXPECT_TRUE(Same(ReadBefore(key, name), made.before));
    EXPECT_TRUE(Undo(read)) << "undone twice";
    RegDeleteTreeW(HKEY_CURRENT_USER, Utf16(key.substr(5)).c_str());
  }
}

}  // namespace
}  // namespace tollimer::testing
