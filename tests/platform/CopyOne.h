// One copy in a batch of its own, as a copy run makes it: what Add says when
// the copy cannot be written, else what Publish says of its name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/FileServices.h"

namespace tagablage::test {

inline CopyResult CopyOne(FileServices& files, const std::string& source, const std::string& target) {
    std::unique_ptr<CopyBatch> batch = files.StartCopyBatch();
    CopyResult added = batch->Add(source, target);
    if (!added.ok) return added;
    const std::vector<CopyBatch::Published> published = batch->Publish(nullptr);
    return CopyResult{published[0].ok, published[0].error};
}

}  // namespace tagablage::test
