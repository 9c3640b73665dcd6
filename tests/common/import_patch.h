// Puts a function of the test's own in place of one that the program imports
// from a DLL, for the life of the object, through the program's import table:
// every call that the program's code (and the static libraries linked into
// it) makes to that function comes to the replacement, which can call the
// original. Windows builds only; header-only, for test programs and the soak
// test's watch alike.
#pragma once

#include <windows.h>

#include <cstring>

namespace tollimer::testing {

class ImportPatch {
 public:
  ImportPatch(const char* dll, const char* function, void* replacement) : slot_(Slot(dll, function)) {
    if (slot_) original_ = Swap(replacement);
  }
  ~ImportPatch() {
    if (slot_) Swap(original_);
  }
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  bool ok() const { return slot_ != nullptr; }
  // Whether the program imports dll!function at all.
  static bool Imported(const char* dll, const char* function) { return Slot(dll, function) != nullptr; }
  template <typename Function>
  Function* original() const {
    return reinterpret_cast<Function*>(original_);
  }

 private:
  // The main program's import table entry of dll!function, or null.
  static void** Slot(const char* dll, const char* function) {
    auto* const base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* const nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
      if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
      const auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
      auto* address = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
      for (; name->u1.AddressOfData; ++name, ++address) {
        if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
        const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
          return reinterpret_cast<void**>(&address->u1.Function);
        }
      }
    }
    return nullptr;
  }

  void* Swap(void* replacement) {
    DWORD protection = 0;
    VirtualProtect(slot_, sizeof(void*), PAGE_READWRITE, &protection);
    void* const previous = *slot_;
    *slot_ = replacement;
    VirtualProtect(slot_, sizeof(void*), protection, &protection);
    return previous;
  }

  void** slot_ = nullptr;
  void* original_ = nullptr;
};

}  // namespace tollimer::testing
