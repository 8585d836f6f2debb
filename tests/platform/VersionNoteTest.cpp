/*
 * Checks how a version number is read from the package note of an ELF file, from real executables
 * down to the bare JSON text. The probe executables go through DriveDesktop, while ElfBuilder
 * makes small images in memory whose class, byte order and notes can be chosen. Notes are added
 * first, Build then lays out the image, and PutAt can overwrite a field in the result. ReadBytes
 * puts the image on disk and passes its path to ReadVersionNote. Input that is malformed or has no
 * usable version must give an empty optional.
 */
#include <elf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/DriveDesktop.h"
#include "platform/VersionNote.h"
#include "tests/support/TempDir.h"

namespace tagablage {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Googletest's comparison templates do not find an operator in this unnamed namespace, so the
// tests write EXPECT_TRUE(a == b) instead of EXPECT_EQ.
bool operator==(const FileVersion& a, const FileVersion& b) {
    return a.major == b.major && a.minor == b.minor && a.release == b.release && a.build == b.build;
}

TEST(VersionNoteTest, ExecutableCarriesTheProjectVersionEvenStripped) {
    // The paths read here are real ones, so no drive has to be mapped.
    DriveMappedPlatform files({});
    DriveDesktop platform(files);
    const FileVersion expected{TAGABLAGE_VERSION_MAJOR, TAGABLAGE_VERSION_MINOR, TAGABLAGE_VERSION_PATCH,
                               TAGABLAGE_VERSION_TWEAK};
    // Stripping removes symbols but keeps the program headers, and a note can be found through
    // those alone, as the hand-made images below show.
    for (const char* path : {TAGABLAGE_VERSION_PROBE, TAGABLAGE_VERSION_PROBE_STRIPPED}) {
        SCOPED_TRACE(path);
        auto version = platform.ReadFileVersion(path);
        ASSERT_TRUE(version);
        EXPECT_TRUE(*version == expected);
    }
    // The expected value comes from the build's macros; this pins it to a literal, so a new
    // project version has to be entered here too.
    EXPECT_TRUE((expected == FileVersion{1, 6, 0, 0}));
    // The stripped copy really lost its section names' companions.
    EXPECT_LT(ReadFile(TAGABLAGE_VERSION_PROBE_STRIPPED).size(), ReadFile(TAGABLAGE_VERSION_PROBE).size());
}

TEST(VersionNoteTest, FilesWithoutTheNoteHaveNoVersion) {
    TempDir dir;
    WriteFile(dir / "text", "not an executable");
    WriteFile(dir / "empty", "");
    DriveMappedPlatform files({});
    DriveDesktop platform(files);
    EXPECT_FALSE(platform.ReadFileVersion(TAGABLAGE_TEST_EXECUTABLE));  // this test has no note
    EXPECT_FALSE(platform.ReadFileVersion(dir / "text"));
    EXPECT_FALSE(platform.ReadFileVersion(dir / "empty"));
    EXPECT_FALSE(platform.ReadFileVersion(dir / "missing"));
    // On Linux a folder can be opened for reading and only the read fails, so a successful open is
    // not enough to go by.
    EXPECT_FALSE(platform.ReadFileVersion(dir.path()));
}

// A hand-made ELF file: header, one program header, then a note region.
class ElfBuilder {
public:
    ElfBuilder(bool is64, bool bigEndian) : is64_(is64), big_(bigEndian) {}

    // Writes one note: three 4-byte words, the owner with its closing zero, then the description,
    // each of the two texts filled up with zeros. Padding is counted from the start of the region,
    // so notes in one image should use the same pad. Owner "FDO" takes 12 + 4 = 16 bytes and needs
    // no filling.
    void Note(std::uint32_t type, const std::string& owner, const std::string& desc, std::size_t pad = 4) {
        // The stored sizes leave out the padding but the owner's size includes its zero, so "FDO"
        // counts as 4.
        Put(notes_, owner.size() + 1, 4);
        Put(notes_, desc.size(), 4);
        Put(notes_, type, 4);
        notes_.insert(notes_.end(), owner.begin(), owner.end());
        notes_.push_back(0);
        while (notes_.size() % pad) notes_.push_back(0);
        notes_.insert(notes_.end(), desc.begin(), desc.end());
        while (notes_.size() % pad) notes_.push_back(0);
    }
    // Replaces the whole region and corrects nothing, which lets a test store sizes that do not
    // match the data.
    void RawNotes(std::vector<unsigned char> bytes) { notes_ = std::move(bytes); }

    // Fields to spoil, by their place in the file.
    std::uint64_t phOffsetField() const {
        return is64_ ? offsetof(Elf64_Ehdr, e_phoff) : offsetof(Elf32_Ehdr, e_phoff);
    }
    std::uint64_t phNumField() const { return is64_ ? offsetof(Elf64_Ehdr, e_phnum) : offsetof(Elf32_Ehdr, e_phnum); }
    // The only program header directly follows the file header, so this is 64 + 32 = 96 in a
    // 64-bit image and 52 + 16 = 68 in a 32-bit one.
    std::uint64_t noteSizeField() const {
        return EhSize() + (is64_ ? offsetof(Elf64_Phdr, p_filesz) : offsetof(Elf32_Phdr, p_filesz));
    }

    // The alignment is only written into the program header; it moves no bytes. It has to agree
    // with the pad given to Note.
    std::vector<unsigned char> Build(std::uint64_t align = 4) const {
        std::vector<unsigned char> f;
        f.insert(f.end(), {0x7f, 'E', 'L', 'F', static_cast<unsigned char>(is64_ ? ELFCLASS64 : ELFCLASS32),
                           static_cast<unsigned char>(big_ ? ELFDATA2MSB : ELFDATA2LSB), EV_CURRENT});
        // Seven identification bytes are set above; the rest up to 16 must be there as zeros, or
        // every later field would shift.
        f.resize(EI_NIDENT, 0);
        const std::size_t w = is64_ ? 8 : 4;
        Put(f, ET_EXEC, 2);
        Put(f, EM_X86_64, 2);
        Put(f, EV_CURRENT, 4);
        Put(f, 0, w);         // entry
        Put(f, EhSize(), w);  // phoff: right after the header
        Put(f, 0, w);         // shoff: none
        Put(f, 0, 4);         // flags
        Put(f, EhSize(), 2);
        Put(f, PhSize(), 2);
        Put(f, 1, 2);  // phnum
        Put(f, is64_ ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr), 2);
        Put(f, 0, 2);  // shnum
        Put(f, 0, 2);  // shstrndx
        // Where the notes begin: 64 + 56 = 120 in a 64-bit image, 52 + 32 = 84 in a 32-bit one.
        const std::uint64_t noteOffset = EhSize() + PhSize();
        Put(f, PT_NOTE, 4);
        // The two classes differ in order as well as width: the flags come second in the 64-bit
        // program header but second to last in the 32-bit one.
        if (is64_) {
            Put(f, PF_R, 4);
            Put(f, noteOffset, 8);
            Put(f, 0, 8);
            Put(f, 0, 8);
            Put(f, notes_.size(), 8);
            Put(f, notes_.size(), 8);
            Put(f, align, 8);
        } else {
            Put(f, noteOffset, 4);
            Put(f, 0, 4);
            Put(f, 0, 4);
            Put(f, notes_.size(), 4);
            Put(f, notes_.size(), 4);
            Put(f, PF_R, 4);
            Put(f, align, 4);
        }
        f.insert(f.end(), notes_.begin(), notes_.end());
        return f;
    }

    // Overwrites in the builder's own byte order and never lengthens the image, so at + width must
    // lie within f.
    void PutAt(std::vector<unsigned char>& f, std::uint64_t at, std::uint64_t v, std::size_t width) const {
        std::vector<unsigned char> bytes;
        Put(bytes, v, width);
        std::memcpy(&f[at], bytes.data(), width);
    }

private:
    std::size_t EhSize() const { return is64_ ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr); }
    std::size_t PhSize() const { return is64_ ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr); }
    // Shifts the value instead of copying its memory, so the result does not depend on the host.
    // 0x0102 in two bytes becomes 01 02 in big-endian order and 02 01 in little-endian order.
    void Put(std::vector<unsigned char>& out, std::uint64_t v, std::size_t width) const {
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t shift = big_ ? (width - 1 - i) * 8 : i * 8;
            out.push_back(static_cast<unsigned char>(v >> shift));
        }
    }

    bool is64_;
    bool big_;
    std::vector<unsigned char> notes_;
};

// Building the string from a range keeps the zero bytes of the image, which a C string would end
// at.
std::optional<FileVersion> ReadBytes(const std::vector<unsigned char>& bytes) {
    TempDir dir;
    WriteFile(dir / "elf", std::string(bytes.begin(), bytes.end()));
    return ReadVersionNote(dir / "elf");
}

const std::string kJson = R"({"type":"deb","name":"tagablage","version":"1.6.0.0"})";

TEST(VersionNoteTest, FindsTheNoteInEveryClassAndByteOrderAmongOtherNotes) {
    for (bool is64 : {false, true}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(is64 ? "64" : "32") + (big ? " big" : " little"));
            ElfBuilder elf(is64, big);
            elf.Note(NT_GNU_BUILD_ID, "GNU", "0123456789abcdef0123");
            elf.Note(kPackageNoteType, "XYZ", R"({"version":"9.9.9.9"})");  // another owner
            elf.Note(kPackageNoteType, "FDO", kJson);
            auto v = ReadBytes(elf.Build());
            ASSERT_TRUE(v);
            EXPECT_TRUE((*v == FileVersion{1, 6, 0, 0}));
        }
    }
    // The same search with 8-byte alignment: 16 + 5 bytes of the first note are filled up to 24,
    // where the second begins.
    ElfBuilder wide(true, false);
    wide.Note(NT_GNU_PROPERTY_TYPE_0, "GNU", "12345", 8);
    wide.Note(kPackageNoteType, "FDO", kJson, 8);
    EXPECT_TRUE(ReadBytes(wide.Build(8)));
}

TEST(VersionNoteTest, MalformedFilesGiveNothing) {
    ElfBuilder elf(true, false);
    elf.Note(kPackageNoteType, "FDO", kJson);
    const auto good = elf.Build();
    // Every case below changes this image, so it has to be readable first; otherwise their
    // failures would prove nothing.
    ASSERT_TRUE(ReadBytes(good));

    struct Spoil {
        const char* what;
        std::uint64_t at;
        std::uint64_t value;
        std::size_t width;
    };
    // The good image has 192 bytes: 64 of file header, 56 of program header and 72 of note. The
    // wrapping offset is 4 below 2^64, so adding a 56-byte header gives 52, which would seem to
    // lie inside the file if the sum were not guarded.
    const std::vector<Spoil> spoils = {
        {"program headers past the end", elf.phOffsetField(), 1ull << 40, 8},
        {"program headers at the last byte", elf.phOffsetField(), good.size() - 1, 8},
        {"offset that wraps", elf.phOffsetField(), ~0ull - 3, 8},
        {"note region past the end", elf.noteSizeField(), good.size() * 2, 8},
        {"huge note region", elf.noteSizeField(), 1ull << 62, 8},
        {"byte order unknown", EI_DATA, 7, 1},
        {"class unknown", EI_CLASS, 9, 1},
    };
    for (const auto& s : spoils) {
        SCOPED_TRACE(s.what);
        // A fresh copy for each case, so that just one field is wrong at a time.
        auto bad = good;
        elf.PutAt(bad, s.at, s.value, s.width);
        EXPECT_FALSE(ReadBytes(bad));
    }
    // Headers counted past the end of the file are not read.
    auto many = good;
    // The first header is still the real one, so the note is found despite the false count.
    elf.PutAt(many, elf.phNumField(), 0xFFFF, 2);
    EXPECT_TRUE(ReadBytes(many));

    // The cuts fall in the magic number, the file header, the program header and the JSON text,
    // which ends at byte 189 while the last cut keeps 187.
    for (std::size_t cut : {std::size_t{3}, std::size_t{20}, std::size_t{70}, good.size() - 5}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(ReadBytes(std::vector<unsigned char>(good.begin(), good.begin() + cut)));
    }

    // Notes whose sizes point past their region.
    for (std::uint32_t namesz : {4u, 0xFFFFFFF0u}) {
        // A size of 200 is plainly too long for the 20-byte region. The largest one is the subtler
        // case: 12 + 4 + 0xFFFFFFFF wraps to 15 in 32 bits and would seem to fit.
        for (std::uint32_t descsz : {0xFFFFFFFFu, 200u}) {
            ElfBuilder raw(true, false);
            std::vector<unsigned char> n(12 + 8, 0);
            std::memcpy(&n[0], &namesz, 4);
            std::memcpy(&n[4], &descsz, 4);
            std::uint32_t type = kPackageNoteType;
            std::memcpy(&n[8], &type, 4);
            std::memcpy(&n[12], "FDO", 4);
            raw.RawNotes(n);
            EXPECT_FALSE(ReadBytes(raw.Build()));
        }
    }
}

TEST(VersionNoteTest, VersionTextIsOneToFourNumbers) {
    struct Case {
        std::string json;
        std::optional<FileVersion> version;
    };
    const std::vector<Case> cases = {
        {kJson, FileVersion{1, 6, 0, 0}},
        {R"({"version":"2.10"})", FileVersion{2, 10, 0, 0}},
        {R"({"version":"65535.0.0.7"})", FileVersion{65535, 0, 0, 7}},
        {R"({"version":"65536"})", std::nullopt},
        {R"({"version":"99999999999999999999"})", std::nullopt},
        {R"({"version":"1.6.0.0.1"})", std::nullopt},
        {R"({"version":"1.6-2"})", std::nullopt},
        {R"({"version":"1..6"})", std::nullopt},
        {R"({"version":""})", std::nullopt},
        {R"({"version":1.6})", std::nullopt},
        {R"({"name":"x"})", std::nullopt},
        {R"(["version","1.6.0.0"])", std::nullopt},
        {R"({"version":"1.6.0.0")", std::nullopt},
        {std::string(10000, '['), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.substr(0, 40));
        auto v = VersionFromPackageJson(c.json);
        // Stops at a mismatch, so both sides are known to hold a value when they are dereferenced
        // below.
        ASSERT_EQ(v.has_value(), c.version.has_value());
        if (v) {
            EXPECT_TRUE(*v == *c.version);
        }
    }
}

}  // namespace
}  // namespace tagablage
