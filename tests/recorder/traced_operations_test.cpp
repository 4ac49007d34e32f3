// The recorder's one list of traced operations names every operation of the platform's contract.
#include "recorder/traced_operations.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// The functions declared in a header of the contract, by name.
std::set<std::string> declared_in(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::set<std::string> names;
    const std::regex declaration(R"(^(?:int|void|uint32_t) ([a-z_]+)\(.*\);)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, declaration)) names.insert(m[1]);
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
