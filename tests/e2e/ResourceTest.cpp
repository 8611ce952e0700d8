// The icon and the version record of the built Verif.exe, read back the way Explorer and
// the file's properties read them.

#include "platform/win32/UniqueHandle.h"
#include "tests/support/Paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::string VerifExe() {
    return FromBuildMachine(VERIF_EXE);
}

// The exe mapped as data: its resources can be read, none of its code runs.
class DataFile {
  public:
    // A failed load leaves a null module, and Windows takes a null module to mean the running
    // executable. Each test therefore checks Module() first, or it would read the test program's
    // own resources.
    explicit DataFile(const std::string& path)
        : module_(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    HMODULE Module() const { return module_.get(); }

    // The resource's bytes, or an empty vector when there is none.
    std::vector<BYTE> Resource(LPCSTR type, LPCSTR name) const {
        const HRSRC found = FindResourceA(module_.get(), name, type);
        const HGLOBAL loaded = found != nullptr ? LoadResource(module_.get(), found) : nullptr;
        const BYTE* bytes =
            loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
        if (bytes == nullptr) {
            return {};
        }
        // The locked bytes belong to the mapped module, so they are copied out. The size is asked
        // of the handle that was found, not of the one that was loaded.
        return std::vector<BYTE>(bytes, bytes + SizeofResource(module_.get(), found));
    }

  private:
    UniqueModule module_;
};

#pragma pack(push, 2)
struct IconGroupHeader {
    WORD reserved, type, count;
};
// The 2-byte packing makes an entry 14 bytes, as stored in the resource. Default alignment would
// pad it to 16, and every entry after the first would be read from the wrong place.
struct IconGroupEntry {
    BYTE width, height, colorCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

TEST(VerifResources, MainIconHoldsThree32PixelImagesAt8_24And32Bits) {
    DataFile exe(VerifExe());
    ASSERT_NE(exe.Module(), nullptr) << VerifExe();
    const std::vector<BYTE> group = exe.Resource(RT_GROUP_ICON, "MAINICON");
    ASSERT_GE(group.size(), sizeof(IconGroupHeader)) << "no icon group MAINICON";
    IconGroupHeader header = {};
    memcpy(&header, group.data(), sizeof header);
    EXPECT_EQ(header.type, 1);
    ASSERT_EQ(header.count, 3);
    // Three entries make exactly 6 + 3 * 14 = 48 bytes, which also keeps the copies in the loop
    // below inside the group.
    ASSERT_EQ(group.size(), sizeof header + header.count * sizeof(IconGroupEntry));

    std::vector<int> depths;
    for (WORD i = 0; i < header.count; ++i) {
        IconGroupEntry entry = {};
        // Copied rather than cast, since a byte buffer promises no alignment for the structure.
        // The last entry starts at 6 + 2 * 14 = 34.
        memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
        SCOPED_TRACE("image " + std::to_string(i) + ", " + std::to_string(entry.bitCount) +
                     " bits");
        EXPECT_EQ(entry.width, 32);
        EXPECT_EQ(entry.height, 32);
        depths.push_back(entry.bitCount);

        // The image itself: a device-independent bitmap of the depth the group says,
        // which Windows turns into an icon.
        std::vector<BYTE> image = exe.Resource(RT_ICON, MAKEINTRESOURCEA(entry.id));
        // The group only names its images: each is an RT_ICON resource of its own, found by the
        // entry's id. A missing one comes back empty and stops the test here, before its header is
        // copied.
        ASSERT_EQ(image.size(), entry.bytesInRes);
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER bitmap = {};
        memcpy(&bitmap, image.data(), sizeof bitmap);
        EXPECT_EQ(bitmap.biWidth, 32);
        EXPECT_EQ(bitmap.biHeight, 64); // the colour and mask halves
        EXPECT_EQ(bitmap.biBitCount, entry.bitCount);
        const HICON icon = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()),
                                                    TRUE, 0x00030000, 32, 32, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr);
        // An icon created without LR_SHARED belongs to the caller, who must destroy it.
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
    // Sorted because the order of the images in the group does not matter; a depth that is
    // repeated or missing still fails.
    std::sort(depths.begin(), depths.end());
    EXPECT_EQ(depths, (std::vector<int>{8, 24, 32}));
}

// The last parameter carries the address of the caller's vector. Returning TRUE keeps the
// enumeration going, so that a second language would be collected too and fail the comparison.
BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR languages) {
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

TEST(VerifResources, VersionRecordIsFrenchWithTheProgramsNumbersAndStrings) {
    const std::string exe = VerifExe();
    // Resource viewers list the record under the language of its resource entry, which
    // must be the French of its translation, and the only one.
    {
        DataFile image(exe);
        ASSERT_NE(image.Module(), nullptr) << exe;
        std::vector<WORD> languages;
        EnumResourceLanguagesA(image.Module(), RT_VERSION, MAKEINTRESOURCEA(VS_VERSION_INFO),
                               CollectLanguage, reinterpret_cast<LONG_PTR>(&languages));
        EXPECT_EQ(languages, std::vector<WORD>{MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH)});
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version record in " << exe;
    std::vector<BYTE> record(size);
    ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, record.data()));

    // VerQueryValueA copies nothing: the pointers it gives here and below lead into record, which
    // must stay alive and unchanged while they are used.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(record.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first, hence the minor number before the major: a version
    // starting 1.2 gives 0x00010002.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(VERIF_VERSION_MINOR, VERIF_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(VERIF_VERSION_TWEAK, VERIF_VERSION_PATCH));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(record.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 2 * sizeof(WORD)) << "one language, one code page";
    EXPECT_EQ(translation[0], 0x040C);
    EXPECT_EQ(translation[1], 1252);

    // A null value stands for any text but an empty one.
    const struct {
        const char* name;
        const char* value;
    } strings[] = {
        {"FileVersion", VERIF_VERSION},
        {"ProductVersion", "1.0.0.0"},
        {"CompanyName", nullptr},
        {"FileDescription", ""},
        {"InternalName", ""},
        {"LegalCopyright", ""},
        {"LegalTrademarks", ""},
        {"OriginalFilename", ""},
        {"ProductName", ""},
        {"Comments", ""},
    };
    for (const auto& field : strings) {
        SCOPED_TRACE(field.name);
        // The block is named by the translation checked above, four hexadecimal digits each for
        // language and code page: 040C, then 04E4, which is 1252. Changing either number changes
        // this path.
        const std::string query = std::string("\\StringFileInfo\\040C04E4\\") + field.name;
        char* text = nullptr;
        std::string value;
        // When the query fails, value stays empty, so an absent string and an empty one compare
        // alike.
        if (VerQueryValueA(record.data(), query.c_str(), reinterpret_cast<void**>(&text),
                           &length) &&
            text != nullptr) {
            // The length reported for a string can count its terminating null, so the text stops
            // at the first null and never goes past that length.
            value.assign(text, strnlen(text, length));
        }
        if (field.value == nullptr) {
            EXPECT_FALSE(value.empty());
        } else {
            EXPECT_EQ(value, field.value);
        }
    }
}

// The names are not looked at: each call adds one to the caller's int, and TRUE asks for the next
// resource.
BOOL CALLBACK CountResource(HMODULE, LPCSTR, LPSTR, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

TEST(VerifResources, HasNoManifest) {
    DataFile exe(VerifExe());
    ASSERT_NE(exe.Module(), nullptr) << VerifExe();
    int manifests = 0;
    // With no manifest in the file the callback is never called and the count stays 0. The
    // enumeration then returns FALSE, which is the expected outcome here and so is not tested.
    EnumResourceNamesA(exe.Module(), RT_MANIFEST, CountResource,
                       reinterpret_cast<LONG_PTR>(&manifests));
    EXPECT_EQ(manifests, 0);
}

} // namespace
