// The installer's executable as the system sees it: its payload, pictures and
// notes, its version record and its manifest, read from the built file.

#include <windows.h>

#include <installer/payload_catalogue.h>
#include <installer/picture.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "payload_sources.h"

namespace {

using Bytes = std::vector<uint8_t>;

HMODULE Installer() {
  // The static is set on the first call and shared by the tests after it, and nothing here frees
  // the module, so the spans Resource hands out stay valid. The flags map the file as data, so
  // none of its code runs and its imports are not loaded.
  static HMODULE module =
      LoadLibraryExA(INSTALLER_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  return module;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, not an error, which is why the caller
  // asserts that the source is not empty before comparing.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The resource's bytes; nullopt-like empty plus `found` false when absent.
std::span<const uint8_t> Resource(const char* name, const char* type, WORD language, bool* found = nullptr) {
  HRSRC info = FindResourceExA(Installer(), type, name, language);
  // An absent resource and one of zero length both come back as an empty span; this flag is what
  // tells them apart.
  if (found) *found = info != nullptr;
  if (!info) return {};
  // The span points into the mapped module and owns nothing, so there is nothing to release and
  // the module must stay loaded.
  const void* data = LockResource(LoadResource(Installer(), info));
  return {static_cast<const uint8_t*>(data), SizeofResource(Installer(), info)};
}

// A lookup with the neutral language can be answered in the thread's own language, so finding a
// resource does not prove how it is stored. Enumerating lists the languages really present, one
// entry for each copy.
std::vector<WORD> Languages(const char* name, const char* type) {
  std::vector<WORD> languages;
  EnumResourceLanguagesA(
      Installer(), type, name,
      [](HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR out) -> BOOL {
        // The callback has to be a plain function pointer, so the lambda cannot capture; the
        // vector's address travels through the LONG_PTR parameter instead.
        reinterpret_cast<std::vector<WORD>*>(out)->push_back(language);
        // FALSE would end the enumeration after the first language and hide a second copy.
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&languages));
  return languages;
}

constexpr WORD kNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

class InstallerResources : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests can use the module
  // handle without checking it.
  void SetUp() override { ASSERT_NE(Installer(), nullptr) << INSTALLER_EXE; }
};

TEST_F(InstallerResources, EveryPayloadFileIsOneNeutralResourceWithTheBytesOfItsSource) {
  // Both lists are walked with one index below, so their lengths must agree first.
  ASSERT_EQ(std::size(kPayloadSources), installer::kPayloadFiles.size());
  for (std::size_t i = 0; i < installer::kPayloadFiles.size(); ++i) {
    const std::string file(installer::kPayloadFiles[i]);
    ASSERT_EQ(kPayloadSources[i].file, file) << "the build's payload list is out of catalogue order";
    const std::string name = installer::ResourceName(file);
    EXPECT_EQ(Languages(name.c_str(), MAKEINTRESOURCEA(10)), std::vector<WORD>{kNeutral}) << name;
    bool found = false;
    const std::span<const uint8_t> bytes = Resource(name.c_str(), MAKEINTRESOURCEA(10), kNeutral, &found);
    ASSERT_TRUE(found) << name;
    const Bytes source = ReadFile(kPayloadSources[i].source);
    ASSERT_FALSE(source.empty()) << kPayloadSources[i].source;
    // The form with four iterators also compares the lengths, so a resource with padding at its
    // end fails.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), source.begin(), source.end()))
        << name << ": " << bytes.size() << " bytes, source " << source.size();
  }
  // The tools are Windows programs; the data files keep their signatures.
  EXPECT_EQ(Resource("IMPBIG", MAKEINTRESOURCEA(10), kNeutral)[0], 'M');
  EXPECT_EQ(Resource("DB", MAKEINTRESOURCEA(10), kNeutral)[0], 'B');
}

TEST_F(InstallerResources, PicturesAndNotesAreReadable) {
  // The logo goes through the installer's own decoder, so it must be readable to that code and not
  // merely present.
  const auto logo = installer::DecodeJpeg(Resource("LOGO", MAKEINTRESOURCEA(10), kNeutral));
  ASSERT_TRUE(logo);
  EXPECT_GT(logo->width, 0);

  const std::span<const uint8_t> notes = Resource("RELEASE_NOTES", MAKEINTRESOURCEA(10), kNeutral);
  ASSERT_GE(notes.size(), 5u);
  EXPECT_EQ(std::string(notes.begin(), notes.begin() + 5), "{\\rtf");

  // The icon group holds one picture in PNG form.
  const std::span<const uint8_t> group = Resource("MAINICON", MAKEINTRESOURCEA(14), kNeutral);
  // The group is a 6-byte header followed by 14 bytes for each picture; 20 bytes cover the header
  // and one entry, which the reads below need.
  ASSERT_GE(group.size(), 6u + 14u);
  EXPECT_EQ(group[4] | group[5] << 8, 1);
  // The last two bytes of the entry, 18 and 19 of the group, hold the id of the picture resource,
  // low byte first: 5 and 0 give 5.
  const int id = group[6 + 12] | group[6 + 13] << 8;
  const std::span<const uint8_t> picture = Resource(MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3), kNeutral);
  ASSERT_GE(picture.size(), 8u);
  // The letters stand at bytes 1 to 3 of the 8-byte PNG signature, after a byte that is not text.
  EXPECT_EQ(std::string(picture.begin() + 1, picture.begin() + 4), "PNG");
  // The system makes the window's icons of it, large and small.
  for (int size : {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CXSMICON)}) {
    // Without LR_SHARED the icon belongs to the caller, hence the DestroyIcon below.
    HANDLE icon = LoadImageA(Installer(), "MAINICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR);
    EXPECT_TRUE(icon) << size;
    if (icon) DestroyIcon(static_cast<HICON>(icon));
  }
}

TEST_F(InstallerResources, VersionRecord) {
  const DWORD size = GetFileVersionInfoSizeA(INSTALLER_EXE, nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> record(size);
  ASSERT_TRUE(GetFileVersionInfoA(INSTALLER_EXE, 0, size, record.data()));

  // VerQueryValueA returns pointers into the record, so the buffer must outlive both this and the
  // strings read below.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(record.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG takes the low word first, so major version 1 with minor 0 is MAKELONG(0, 1), or
  // 0x00010000.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));   // 1.0
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(62, 0));  // .0.62
  EXPECT_EQ(fixed->dwProductVersionMS, 0u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);

  const auto text = [&](const char* key) {
    char* value = nullptr;
    UINT chars = 0;
    const std::string path = std::string("\\StringFileInfo\\040904E4\\") + key;
    // The marker keeps a missing string distinct from one that is present but empty.
    if (!VerQueryValueA(record.data(), path.c_str(), reinterpret_cast<void**>(&value), &chars) || !value)
      return std::string("<absent>");
    return std::string(value, strnlen(value, chars));
  };
  EXPECT_EQ(text("FileVersion"), "1.0.0.62");
  for (const char* key : {"CompanyName", "FileDescription", "InternalName", "LegalCopyright", "OriginalFilename",
                          "ProductName", "ProductVersion"})
    EXPECT_EQ(text(key), "") << key;
}

TEST_F(InstallerResources, ManifestAsksForAdministratorRightsAndCommonControls6) {
  const std::span<const uint8_t> bytes = Resource(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24), kNeutral);
  const std::string manifest(bytes.begin(), bytes.end());
  // The attributes of one element, whatever their order.
  const auto element = [&](const std::string& tag, const std::string& containing) {
    // The space after the tag keeps longer names with the same beginning from matching, and the
    // increment moves past an element that lacks the wanted text. Several elements can share a
    // tag, so the first match by name alone could be the wrong one.
    for (std::size_t at = 0; (at = manifest.find("<" + tag + " ", at)) != std::string::npos; ++at) {
      // If no closing bracket follows, the huge length is cut at the end of the manifest, so
      // substr still returns.
      const std::string text = manifest.substr(at, manifest.find('>', at) - at);
      if (text.find(containing) != std::string::npos) return text;
    }
    return std::string();
  };
  const std::string level = element("requestedExecutionLevel", "level=");
  EXPECT_NE(level.find("level=\"requireAdministrator\""), std::string::npos) << level;
  EXPECT_NE(level.find("uiAccess=\"false\""), std::string::npos) << level;

  const std::string controls = element("assemblyIdentity", "Microsoft.Windows.Common-Controls");
  EXPECT_NE(controls.find("version=\"6.0.0.0\""), std::string::npos) << controls;
  EXPECT_NE(controls.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos) << controls;
  EXPECT_NE(manifest.find("<dependentAssembly>"), std::string::npos);

  EXPECT_NE(manifest.find("<dpiAware>true</dpiAware>"), std::string::npos);
  // The match is on exact text: lower-case ids, and no space before the closing slash.
  for (const char* os : {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                         "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
                         "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
    EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"{") + os + "}\"/>"), std::string::npos) << os;
}

}  // namespace
