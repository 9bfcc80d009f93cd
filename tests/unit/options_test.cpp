// The command line: every form an option may take, and every way to get
// one wrong.
#include "screens/options.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace yq::test {
namespace {

CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "yanqing");
    return parse_options(static_cast<int>(args.size()), args.data());
}

TEST(Options, EachFormSetsItsOption) {
    EXPECT_EQ(parse({"--dir=/tmp/g"}).options.dir, "/tmp/g");
    EXPECT_EQ(parse({"--dir", "/tmp/g"}).options.dir, "/tmp/g");
    EXPECT_EQ(parse({"-C", "g"}).options.dir, "g");
    EXPECT_EQ(parse({"-C", "--continue"}).options.dir, "--continue"); // a folder may look odd
    EXPECT_TRUE(parse({"--continue"}).options.resume);
    EXPECT_FALSE(parse({}).options.resume);
    EXPECT_FALSE(parse({}).options.dir.has_value());
    EXPECT_TRUE(parse({"-h"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    EXPECT_EQ(parse({"--keyboard=legacy"}).options.keys, Options::Keys::legacy);
    EXPECT_EQ(parse({"--keyboard", "kitty"}).options.keys, Options::Keys::kitty);
    EXPECT_EQ(parse({"--encoding=utf8"}).options.encoding, Options::Encoding::utf8);
    EXPECT_EQ(parse({"--encoding=gbk"}).options.encoding, Options::Encoding::gbk);
    // The last of two wins.
    EXPECT_EQ(parse({"--dir=a", "-C", "b"}).options.dir, "b");
    CommandLine all = parse({"--continue", "-C", "g", "--encoding=gbk"});
    EXPECT_EQ(all.error, "");
    EXPECT_TRUE(all.options.resume);
    EXPECT_EQ(all.options.dir, "g");
}

TEST(Options, WhatIsRefusedSaysWhy) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--bogus"}, "yanqing: unknown argument '--bogus' (try --help)"},
        {{"--dir"}, "yanqing: a value is needed by '--dir' (try --help)"},
        {{"-C"}, "yanqing: a value is needed by '-C' (try --help)"},
        {{"--dir="}, "yanqing: unknown dir '' (try --help)"},
        {{"--keyboard"}, "yanqing: a value is needed by '--keyboard' (try --help)"},
        {{"--keyboard=fast"}, "yanqing: unknown keyboard 'fast' (try --help)"},
        {{"--encoding=latin1"}, "yanqing: unknown encoding 'latin1' (try --help)"},
        {{"--continue=yes"}, "yanqing: no value is taken by '--continue' (try --help)"},
        {{"--continuex"}, "yanqing: unknown argument '--continuex' (try --help)"},
        {{"-Cdir"}, "yanqing: unknown argument '-Cdir' (try --help)"},
        {{"x0an"}, "yanqing: unknown argument 'x0an' (try --help)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(parse(c.args).error, c.error);
    }
}

} // namespace
} // namespace yq::test
