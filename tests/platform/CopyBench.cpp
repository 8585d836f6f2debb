// Times the safe copy of one large file in each way and prints the speed
// and the program's peak memory, which must stay small whatever the size.
//   platform_copy_bench [folder] [MiB]   (defaults: the temporary folder, 1024)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DriveMappedPlatform.h"
#include "tests/platform/CopyOne.h"

namespace {

// On Linux ru_maxrss is in KiB and is the highest value since the program started. It never falls,
// so a later way prints at least the figure of the one before it.
long PeakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    // A size that is not a number gives 0 here, and so an empty file.
    const unsigned long mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
    const fs::path root = base / ("tagablage-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "card");

    {
        // The block around the stream closes the file, so all buffered data is handed to the
        // system before the first copy starts.
        std::ofstream out(root / "card/BIG.MOV", std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (unsigned long i = 0; i < mib; ++i) {
            // The first byte changes with the block number, so neighbouring blocks differ and a
            // block copied to the wrong place shows up in the comparison. The value repeats after
            // 256 blocks.
            block[0] = static_cast<char>(i);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    std::printf("file: %lu MiB, peak memory before copying: %ld KiB\n", mib, PeakKiB());

    struct Way {
        const char* name;
        bool unnamed;
        tagablage::CopyDataPath path;
    };
    int failures = 0;
    for (const Way& way : {Way{"copy_file_range, unnamed temporary", true, tagablage::CopyDataPath::Auto},
                           Way{"sendfile, named temporary", false, tagablage::CopyDataPath::SendFile},
                           Way{"read/write, named temporary", false, tagablage::CopyDataPath::ReadWrite}}) {
        // E: stands for the card folder and C: for the bench folder, so C:\out\BIG.MOV ends up as
        // out/BIG.MOV below root.
        tagablage::DriveMappedPlatform platform(
            {tagablage::DriveEntry{'E', (root / "card").string(), tagablage::DriveKind::Removable, "",
                                   tagablage::DriveIcon::SdCard},
             tagablage::DriveEntry{'C', root.string(), tagablage::DriveKind::Fixed, "",
                                   tagablage::DriveIcon::HardDisk}});
        platform.Copy().UseUnnamedTemporaries(way.unnamed);
        platform.Copy().SetDataPath(way.path);
        const auto start = std::chrono::steady_clock::now();
        auto result = tagablage::test::CopyOne(platform, "E:\\BIG.MOV", "C:\\out\\BIG.MOV");
        // The clock is read before SameContent, so the comparison costs no speed in the printed
        // figure. The peak memory is read after it and covers both.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool same = result.ok && platform.SameContent("E:\\BIG.MOV", "C:\\out\\BIG.MOV");
        std::printf("%-38s %s  %7.1f MiB/s  peak memory %ld KiB\n", way.name,
                    same ? "ok      " : ("FAILED " + result.error).c_str(), mib / seconds, PeakKiB());
        failures += same ? 0 : 1;
        // The target goes before the next way runs, so each copy meets a free name.
        fs::remove(root / "out/BIG.MOV");
    }
    fs::remove_all(root);
    return failures == 0 ? 0 : 1;
}
