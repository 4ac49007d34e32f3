// The recorder's one list of traced operations names every operation of the platform's contract.
#include "recorder/traced_operations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// The functions declared in a header of the contract, by name.
std::set<std::string> declared_in(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);) {
        // "int name(...);", "void name(...);" or "uint32_t name(...);" at the start of a line
        for (const std::string type : {"int ", "void ", "uint32_t "}) {
            const size_t open = line.find('(');
            if (line.rfind(type, 0) == 0 && open != std::string::npos && line.find(");") != std::string::npos)
                names.insert(line.substr(type.size(), open - type.size()));
        }
    }
    return names;
}

}  // namespace

TEST(TracedOperations, AreEveryOperationTheProgramCallsThroughTheContract) {
#define ZT_NAME(name, ...) #name,
    const std::set<std::string> traced = {ZT_TRACED_OPERATIONS(ZT_NAME)};
#undef ZT_NAME
    std::set<std::string> contract = declared_in("src/platform/platform.h");
    contract.merge(declared_in("src/platform/music_service.h"));
    // The recorder makes these itself, before anything is traced.
    for (const char* own : {"setup_platform", "setup_music"}) EXPECT_EQ(contract.erase(own), 1u) << own;
    EXPECT_EQ(traced, contract);
    EXPECT_EQ(traced.size(), 47u);
}
