// The real file services on a table of drives, with the copy's fault hooks
// as plain functions a test sets: refuse a copy, fail or slow it before a
// block, fail the flush ahead of a batch's names, alter a copy on the disk
// before it is read back. An unset hook does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/DriveMappedPlatform.h"
#include "platform/DurableCopy.h"

namespace tagablage::test {

class HookedPlatform : public DriveMappedPlatform, private CopyHooks {
public:
    explicit HookedPlatform(std::vector<DriveEntry> drives) : DriveMappedPlatform(std::move(drives)) {
        Copy().SetHooks(this);
    }

    // As a copy starts: an error text refuses it before anything is written.
    std::function<std::optional<std::string>(const std::string& source, const std::string& target)> refuseCopy;
    // Before each block a copy writes, with the bytes written so far: a
    // non-zero error number ends the copy as that write's error; the block
    // size may be changed.
    std::function<int(std::uint64_t written, std::size_t& nextBlock)> beforeBlock;
    // Before the data of a batch is flushed: a non-zero error number fails
    // the flush as if the disk had reported it.
    std::function<int()> beforeFlush;
    // After a copy's data is flushed and before it is read back, with the
    // copy open for reading and writing: what a test writes there is what
    // the disk holds.
    std::function<void(const std::string& target, int fd)> beforeReadBack;

private:
    std::optional<std::string> RefuseCopy(const std::string& source, const std::string& target) override {
        return refuseCopy ? refuseCopy(source, target) : std::nullopt;
    }
    int BeforeCopyBlock(std::uint64_t written, std::size_t& nextBlock) override {
        return beforeBlock ? beforeBlock(written, nextBlock) : 0;
    }
    int BeforeFlush() override { return beforeFlush ? beforeFlush() : 0; }
    void BeforeReadBack(const std::string& target, int fd) override {
        if (beforeReadBack) beforeReadBack(target, fd);
    }
};

}  // namespace tagablage::test
