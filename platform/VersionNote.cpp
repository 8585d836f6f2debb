/*
 * Digs a version out of an ELF file without loading or running it. ReadVersionNote checks the
 * file's identity bytes and from them picks the byte order and the 32-bit or 64-bit layout.
 * FindInElf then walks the header tables, ReadRegion copies each note region into memory,
 * VersionInNotes steps through its notes, and the JSON of the first packaging note met in a region
 * goes to VersionFromPackageJson. An empty result from one region lets the search go on to the
 * next.
 */
#include "platform/VersionNote.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/FileDescriptor.h"

namespace tagablage {

namespace {

// Note regions larger than this are not ours; they are passed over.
constexpr std::uint64_t kMaxNoteRegion = 1024 * 1024;
constexpr std::uint16_t kMaxHeaderSize = 256;

// Bounded reads from an open file: nothing past its end is ever asked for.
class ElfFile {
public:
    ElfFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    // The end is tested by subtraction because offset + n could wrap for values taken from a
    // damaged header. With a size of 100 and an offset of 90, n may be at most 10. A read that
    // comes back short, as when the file shrank meanwhile, fails too.
    bool Read(std::uint64_t offset, void* buffer, std::uint64_t n) const {
        if (offset > size_ || n > size_ - offset) return false;
        std::size_t got = 0;
        return ReadFullAt(fd_, static_cast<char*>(buffer), static_cast<std::size_t>(n), static_cast<off_t>(offset),
                          got) &&
               got == n;
    }

private:
    int fd_;
    std::uint64_t size_;
};

// Decodes fields in the file's byte order.
struct Decoder {
    bool bigEndian = false;

    // Takes the most significant byte first, so a little-endian field is walked from its last
    // byte. The bytes 01 02 00 00 give 513 in little-endian order and 0x01020000 in big-endian
    // order. The width may be at most 8.
    std::uint64_t Get(const unsigned char* p, std::size_t width) const {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) {
            std::size_t at = bigEndian ? i : width - 1 - i;
            v = (v << 8) | p[at];
        }
        return v;
    }
};

// Expands to two arguments, offset and width, so that one template reads both ELF classes although
// their fields differ in place and size.
#define FIELD(type, member) offsetof(type, member), sizeof(type::member)

std::optional<FileVersion> VersionInNotes(const std::vector<unsigned char>& region, std::uint64_t align,
                                          const Decoder& dec) {
    // The description and the next note start on the region's alignment:
    // 4 bytes, or 8 where the region says so (as for GNU property notes).
    const std::uint64_t pad = align == 8 ? 8 : 4;
    // Rounds up to a multiple of pad: with 4, a description ending at 77 puts the next note at 80.
    auto roundUp = [pad](std::uint64_t v) { return (v + pad - 1) / pad * pad; };
    const std::uint64_t size = region.size();
    std::uint64_t pos = 0;
    // namesz, descsz, type: 4 + 4 + 4 = 12 bytes of header per note.
    while (pos < size && size - pos >= 12) {
        const std::uint64_t namesz = dec.Get(&region[pos], 4);
        const std::uint64_t descsz = dec.Get(&region[pos + 4], 4);
        const std::uint64_t type = dec.Get(&region[pos + 8], 4);
        const std::uint64_t nameStart = pos + 12;
        // Lengths come from the file, so each is compared with what remains before it is used as
        // an index. One that does not fit ends the region, as the next note can no longer be
        // located.
        if (namesz > size - nameStart) return std::nullopt;
        const std::uint64_t descStart = roundUp(nameStart + namesz);
        if (descStart > size || descsz > size - descStart) return std::nullopt;
        // The name's length of 4 counts the terminating zero of "FDO", which memcmp compares as
        // well.
        if (type == kPackageNoteType && namesz == 4 && std::memcmp(&region[nameStart], "FDO", 4) == 0) {
            const auto* desc = reinterpret_cast<const char*>(region.data() + descStart);
            std::size_t len = static_cast<std::size_t>(descsz);
            while (len > 0 && desc[len - 1] == '\0') --len;
            return VersionFromPackageJson(std::string_view(desc, len));
        }
        // Padding after the last note can carry pos beyond size; the loop tests pos < size first,
        // or size - pos would wrap.
        pos = roundUp(descStart + descsz);
    }
    return std::nullopt;
}

std::optional<FileVersion> ReadRegion(const ElfFile& file, const Decoder& dec, std::uint64_t offset, std::uint64_t size,
                                      std::uint64_t align) {
    // The limit comes before the allocation, so a damaged size field cannot ask for a huge buffer.
    if (size == 0 || size > kMaxNoteRegion) return std::nullopt;
    std::vector<unsigned char> region(static_cast<std::size_t>(size));
    if (!file.Read(offset, region.data(), size)) return std::nullopt;
    return VersionInNotes(region, align, dec);
}

template <typename Ehdr, typename Phdr, typename Shdr>
std::optional<FileVersion> FindInElf(const ElfFile& file, const Decoder& dec) {
    unsigned char eh[sizeof(Ehdr)];
    if (!file.Read(0, eh, sizeof eh)) return std::nullopt;
    auto get = [&](const unsigned char* base, std::size_t off, std::size_t width) {
        return dec.Get(base + off, width);
    };

    // Program headers: what the loader sees; kept even when sections are gone.
    const std::uint64_t phoff = get(eh, FIELD(Ehdr, e_phoff));
    const std::uint64_t phentsize = get(eh, FIELD(Ehdr, e_phentsize));
    const std::uint64_t phnum = get(eh, FIELD(Ehdr, e_phnum));
    // Entries are stepped by the size the file states, which may exceed the struct but must not be
    // smaller, or fields would be read from the next entry.
    if (phoff != 0 && phentsize >= sizeof(Phdr) && phentsize <= kMaxHeaderSize) {
        for (std::uint64_t i = 0; i < phnum; ++i) {
            unsigned char ph[sizeof(Phdr)];
            // A table running past the end of the file stops here, and the sections still get
            // their turn.
            if (!file.Read(phoff + i * phentsize, ph, sizeof ph)) break;
            if (get(ph, FIELD(Phdr, p_type)) != PT_NOTE) continue;
            if (auto v = ReadRegion(file, dec, get(ph, FIELD(Phdr, p_offset)), get(ph, FIELD(Phdr, p_filesz)),
                                    get(ph, FIELD(Phdr, p_align))))
                return v;
        }
    }

    const std::uint64_t shoff = get(eh, FIELD(Ehdr, e_shoff));
    const std::uint64_t shentsize = get(eh, FIELD(Ehdr, e_shentsize));
    const std::uint64_t shnum = get(eh, FIELD(Ehdr, e_shnum));
    // Reached when no program header led to a version, for instance in an object file that has
    // none.
    if (shoff != 0 && shentsize >= sizeof(Shdr) && shentsize <= kMaxHeaderSize) {
        for (std::uint64_t i = 0; i < shnum; ++i) {
            unsigned char sh[sizeof(Shdr)];
            if (!file.Read(shoff + i * shentsize, sh, sizeof sh)) break;
            if (get(sh, FIELD(Shdr, sh_type)) != SHT_NOTE) continue;
            if (auto v = ReadRegion(file, dec, get(sh, FIELD(Shdr, sh_offset)), get(sh, FIELD(Shdr, sh_size)),
                                    get(sh, FIELD(Shdr, sh_addralign))))
                return v;
        }
    }
    return std::nullopt;
}

#undef FIELD

}  // namespace

std::optional<FileVersion> VersionFromPackageJson(std::string_view json) {
    // The last argument turns exceptions off: bad JSON yields a discarded value, tested next.
    const nlohmann::json doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto it = doc.find("version");
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    const std::string& text = it->get_ref<const std::string&>();

    std::uint16_t parts[4] = {};
    std::size_t count = 0;
    std::size_t pos = 0;
    while (true) {
        // Reached with four numbers only after another dot, so "1.2.3.4.5" is refused, and so is
        // "1.2.3.4.".
        if (count == 4) return std::nullopt;
        std::uint32_t value = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
            // Checked after each digit, so value never exceeds 655359 and cannot overflow its 32
            // bits, however long the text.
            if (value > 0xFFFF) return std::nullopt;
            ++pos;
            ++digits;
        }
        // Refuses an empty text, a leading dot, a doubled dot and a trailing one.
        if (digits == 0) return std::nullopt;
        parts[count++] = static_cast<std::uint16_t>(value);
        if (pos == text.size()) break;
        if (text[pos] != '.') return std::nullopt;
        ++pos;
    }
    // Numbers not given stay zero: "1.20.3" becomes 1, 20, 3, 0.
    return FileVersion{parts[0], parts[1], parts[2], parts[3]};
}

std::optional<FileVersion> ReadVersionNote(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Both matter because the file's kind is known
    // only after the open.
    const FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!descriptor) return std::nullopt;
    const int fd = descriptor.get();
    std::optional<FileVersion> result;
    struct stat st {};
    unsigned char ident[EI_NIDENT];
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        ElfFile file(fd, static_cast<std::uint64_t>(st.st_size));
        // The byte order must be one of the two known values here, since Decoder would treat
        // anything else as little-endian.
        if (file.Read(0, ident, sizeof ident) && std::memcmp(ident, ELFMAG, SELFMAG) == 0 &&
            (ident[EI_DATA] == ELFDATA2LSB || ident[EI_DATA] == ELFDATA2MSB)) {
            Decoder dec{ident[EI_DATA] == ELFDATA2MSB};
            if (ident[EI_CLASS] == ELFCLASS64)
                result = FindInElf<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(file, dec);
            else if (ident[EI_CLASS] == ELFCLASS32)
                result = FindInElf<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(file, dec);
        }
    }
    return result;
}

}  // namespace tagablage
