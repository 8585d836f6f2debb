// The camera samples in the test data and what expected.csv says of each.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tagablage::test {

inline const std::string kSamples = std::string(TAGABLAGE_TEST_DATA) + "/samples/";

struct Sample {
    std::string file;
    std::string dateFolder;       // "2008-05-30\" or "YYYY-MM-DD\"
    std::string dateValueOffset;  // empty where no date is reachable

    // The day folder's name without its backslash.
    std::string Folder() const { return dateFolder.substr(0, dateFolder.find('\\')); }
};

inline std::vector<Sample> LoadSamples() {
    std::ifstream csv(kSamples + "expected.csv");
    std::vector<Sample> samples;
    std::string line;
    std::getline(csv, line);  // header
    while (std::getline(csv, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // the file has CRLF lines
        if (line.empty()) continue;
        std::istringstream fields(line);
        Sample s;
        std::getline(fields, s.file, ',');
        std::getline(fields, s.dateFolder, ',');
        std::getline(fields, s.dateValueOffset);
        samples.push_back(s);
    }
    return samples;
}

}  // namespace tagablage::test
