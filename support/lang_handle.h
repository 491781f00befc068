// One owner type per kind of handle: closes what it holds when it goes out of
// scope, cannot be copied, only moved, released or reset.  Closing never
// disturbs the caller's last-error code.
#pragma once

#include <windows.h>
#include <wchar.h>

#include "langselect/lang_sizes.h"

template <typename Traits> class LngHandle {
  public:
    using Type = typename Traits::Type;

    LngHandle() noexcept : value_(Traits::empty()) {}
    explicit LngHandle(Type value) noexcept : value_(value) {}
    ~LngHandle() { reset(); }

    LngHandle(const LngHandle&) = delete;
    LngHandle& operator=(const LngHandle&) = delete;
    LngHandle(LngHandle&& other) noexcept : value_(other.release()) {}
    LngHandle& operator=(LngHandle&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    Type get() const noexcept { return value_; }
    bool valid() const noexcept { return value_ != Traits::empty(); }

    // For functions that return the handle through a pointer.
    Type* put() noexcept {
        reset();
        return &value_;
    }

    Type release() noexcept {
        const Type value = value_;
        value_ = Traits::empty();
        return value;
    }

    void reset(Type value = Traits::empty()) noexcept {
        if (valid()) {
            const DWORD error = GetLastError();
            Traits::close(value_);
            SetLastError(error);
        }
        value_ = value;
    }

  private:
    Type value_;
};

struct LngFileTraits {
    using Type = HANDLE;
    static Type empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(Type value) noexcept { CloseHandle(value); }
};

struct LngFindTraits {
    using Type = HANDLE;
    static Type empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(Type value) noexcept { FindClose(value); }
};

struct LngKeyTraits {
    using Type = HKEY;
    static Type empty() noexcept { return nullptr; }
    static void close(Type value) noexcept { RegCloseKey(value); }
};

struct LngHeapTraits {
    using Type = void*;
    static Type empty() noexcept { return nullptr; }
    static void close(Type value) noexcept { HeapFree(GetProcessHeap(), 0, value); }
};

struct LngModuleTraits {
    using Type = HMODULE;
    static Type empty() noexcept { return nullptr; }
    static void close(Type value) noexcept { FreeLibrary(value); }
};

using LngFile = LngHandle<LngFileTraits>;
using LngFind = LngHandle<LngFindTraits>;
using LngKey = LngHandle<LngKeyTraits>;
using LngHeapBlock = LngHandle<LngHeapTraits>;
using LngModule = LngHandle<LngModuleTraits>;

// Allocates `size` bytes from the process heap, or holds nothing on failure.
inline LngHeapBlock lngHeapAlloc(SIZE_T size) {
    return LngHeapBlock(HeapAlloc(GetProcessHeap(), 0, size));
}

// Looks up the function `name` of `module` as the caller's pointer type;
// false (and a null pointer) when the module has no such export.
template <typename Pointer> bool lngFindProc(HMODULE module, const char* name, Pointer& function) {
    function = reinterpret_cast<Pointer>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function != nullptr;
}

// Loads `fileName` from the Windows system folder only, never from the
// program's own folder, where anyone who can write there could plant a copy.
inline LngModule lngLoadSystemLibrary(const wchar_t* fileName) {
    LngModule module(LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (module.valid() || GetLastError() != ERROR_INVALID_PARAMETER)
        return module;
    // Windows 7 without update KB2533623 does not know the flag: name the file
    // by its full path, and have its own imports looked for beside it.
    wchar_t path[lngPathSize];
    const UINT folder = GetSystemDirectoryW(path, lngPathSize);
    const size_t name = wcslen(fileName);
    if (folder == 0 || folder + 1 + name >= lngPathSize)
        return module;
    path[folder] = L'\\';
    wmemcpy(path + folder + 1, fileName, name + 1);
    module.reset(LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    return module;
}
