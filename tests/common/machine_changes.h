// The journal of what the test programs change on the machine they run on,
// so that every change can be undone even when its program never gets to
// undo it (a crash, a run ended from outside): one line a change, written
// before the change is made, with what was there before; one line when the
// change has been undone. A change is a registry value, or a folder that a
// program makes for itself outside its own folder beside it. The bundle's runner reads it after each program,
// undoes what is left, checks that the machine is as it was, and replays a
// journal that an interrupted run left behind before anything else.
// Platform-free: the format and its reading; registry_changes.h makes and
// undoes the changes on Windows.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tollimer::testing {

// What a registry value was before a change.
struct RegistryBefore {
  enum class Kind {
    kKeyAbsent,    // absentKey (the value's key or one above it) did not exist
    kValueAbsent,  // the key existed without the value
    kValue,        // the value of this type and these bytes
  };
  Kind kind = Kind::kValueAbsent;
  std::string absentKey;
  std::uint32_t type = 0;
  std::string data;
};

// Keys are written with their root, "HKCU\Software\Classes\tencent"; names
// and keys in UTF-8. An empty value name is the key's default value.
struct RegistryChange {
  std::string id;       // unique within a journal
  std::string program;  // the test program that made it
  std::string key;
  std::string value;
  RegistryBefore before;
};

// A folder that did not exist, made by a test program for files of its own
// (the stand-ins' short folder under the user's temporary folder): undone,
// it is gone with everything in it.
struct FolderChange {
  std::string id;       // unique within a journal, shared with the registry changes
  std::string program;  // the test program that made it
  std::string path;     // in UTF-8
};

// The journal's lines, each ending in a newline; empty when a name holds a
// tab or a line end, which the journal cannot carry.
std::string ChangeLine(const RegistryChange& change);
std::string FolderLine(const FolderChange& folder);
std::string UndoneLine(const std::string& id);

struct Journal {
  std::vector<RegistryChange> changes;  // in the order they were made
  std::vector<FolderChange> folders;    // likewise
  std::set<std::string> undone;         // ids
  std::vector<std::string> unreadable;  // lines that are not the journal's
};
Journal ReadJournal(std::string_view text);

// The changes that no line says were undone, the latest first: the order
// to undo them in.
std::vector<RegistryChange> Pending(const Journal& journal);
// The folders that no line says are gone.
std::vector<FolderChange> PendingFolders(const Journal& journal);
// How many of the journal's changes, values and folders, no line says were
// undone.
std::size_t PendingCount(const Journal& journal);

// For each value that the journal's changes touched, the first change to
// it: once everything is undone, the registry must hold what that change
// found. A value inside a key that an earlier change created has nothing of
// its own to check: that key must be gone.
std::vector<RegistryChange> FirstChanges(const Journal& journal);

// "the key HKCU\...\tencent did not exist", "the value was absent", ...
std::string Describe(const RegistryBefore& before);
// HKCU\Software\Classes\tencent\shell\open\command (default value)
std::string Describe(const RegistryChange& change);

}  // namespace tollimer::testing
