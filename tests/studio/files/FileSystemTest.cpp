// Path helpers: the existence rule, names and extensions, resolution, resources, checksums and percent-encoding.
#include "studio/files/FileSystem.h"

#include "ScratchFolder.h"
#include "studio/files/PlatformServices.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace FileSystem = Tulm::Studio::FileSystem;

namespace {

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file when
// the function returns. An existing file is overwritten. A failure is not reported, and the parent
// folder has to exist.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(FileSystem, ExistenceDemandsTheOwnerReadBit) {
    ScratchFolder dir;
    writeFile(dir / "plain.txt", "x");
    writeFile(dir / "secret.txt", "x");
    // Group and others may read, the owner may not. The file is there and has content, so a false
    // answer can only come from the owner's bit.
    fs::permissions(dir / "secret.txt", fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "folder-link");
    fs::create_symlink(dir / "plain.txt", dir / "file-link");
    // The target is never created. The checks follow links, so this one counts as missing, while
    // the two links above take the kind of what they point to.
    fs::create_symlink(dir / "gone", dir / "dangling");
    // A FIFO is neither a regular file nor a folder, and shows what isFile answers for the kinds
    // in between.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    // As the pipe's row shows, isFile means that something exists and is not a folder, not that it
    // is a regular file.
    struct Case {
        const char* name;
        bool exists, isFile, isDirectory;
    } cases[] = {
        {"plain.txt", true, true, false},   {"secret.txt", false, false, false}, {"folder", true, false, true},
        {"folder-link", true, false, true}, {"file-link", true, true, false},    {"dangling", false, false, false},
        {"pipe", true, true, false},        {"missing", false, false, false},
    };
    // Each question is asked through all its spellings, which must agree. fileExists goes with
    // isFile and not with exists: for "folder" exists is true and fileExists false.
    for (const auto& c : cases) {
        const fs::path path = dir / c.name;
        EXPECT_EQ(FileSystem::exists(path), c.exists) << c.name;
        EXPECT_EQ(FileSystem::existsCString(path.c_str()), c.exists) << c.name;
        EXPECT_EQ(FileSystem::isFile(path), c.isFile) << c.name;
        EXPECT_EQ(FileSystem::fileExists(path), c.isFile) << c.name;
        EXPECT_EQ(FileSystem::isFileCString(path.c_str()), c.isFile) << c.name;
        EXPECT_EQ(FileSystem::isDirectory(path), c.isDirectory) << c.name;
        EXPECT_EQ(FileSystem::isDirectoryCString(path.c_str()), c.isDirectory) << c.name;
    }
    // The C-string forms take a null pointer as a path that does not exist.
    EXPECT_FALSE(FileSystem::existsCString(nullptr));
    EXPECT_FALSE(FileSystem::isFileCString(nullptr));
    // Unreadable by the rule, so it has no checksum either.
    bool failed = false;
    // The flag starts as false, so the call itself has to raise it; the 0 alone would not tell a
    // failure from an empty file.
    EXPECT_EQ(FileSystem::checksum(dir / "secret.txt", UINT64_MAX, &failed), 0u);
    EXPECT_TRUE(failed);
}

TEST(FileSystem, NamesAndExtensions) {
    // The bytes CC 81 are U+0301, the combining acute accent, after a plain "e" and a plain "A".
    // This is the decomposed form; the composed letters are C3 A9 and C3 81.
    const std::string decomposed = "dir/Cafe\xCC\x81.GLA\xCC\x81";
    // The last row shows which helpers compose: both extensions come back in NFC, while stem,
    // filename and parent keep the bytes they were given. The lower form also drops the dot, and a
    // name that begins with its only dot has no extension.
    struct Case {
        std::string path, extension, lower, stem, filename, parent;
    } cases[] = {
        {"a/Model.GLB", ".GLB", "glb", "Model", "Model.GLB", "a"},
        {"a/README", "", "", "README", "README", "a"},
        {"dir/name.tar.gz", ".gz", "gz", "name.tar", "name.tar.gz", "dir"},
        {"/x/.hidden", "", "", ".hidden", ".hidden", "/x"},
        {decomposed, ".GL\xC3\x81", "gl\xC3\x81", "Cafe\xCC\x81", "Cafe\xCC\x81.GLA\xCC\x81", "dir"},
    };
    for (const auto& c : cases) {
        const fs::path path = FileSystem::toPath(c.path);
        EXPECT_EQ(FileSystem::extension(path), c.extension) << c.path;
        EXPECT_EQ(FileSystem::lowerExtension(path), c.lower) << c.path;
        EXPECT_EQ(FileSystem::lowerExtensionString(c.path), c.lower) << c.path;
        EXPECT_EQ(FileSystem::stemString(path), c.stem) << c.path;
        EXPECT_EQ(FileSystem::filenameString(path), c.filename) << c.path;
        EXPECT_EQ(FileSystem::parentPathString(path), c.parent) << c.path;
    }
    // Unicode has no single character for "t" with an acute accent, so composing leaves the two
    // code points as they are.
    EXPECT_EQ(FileSystem::extensionString("x/Cafe\xCC\x81.t\xCC\x81"), ".t\xCC\x81");
    EXPECT_EQ(FileSystem::toUTF8String(decomposed), "dir/Caf\xC3\xA9.GL\xC3\x81");
    // toString hands the bytes through unchanged, where toUTF8String above composes them.
    EXPECT_EQ(FileSystem::toString(decomposed), decomposed);
    EXPECT_EQ(FileSystem::toPath(static_cast<const char*>(nullptr)), fs::path());

    // Only the last extension goes, and the suffix takes its place without bringing the extension
    // back: ".gz" becomes "_1" and ".tar" stays.
    EXPECT_EQ(FileSystem::stemSuffixedString("dir/name.tar.gz", "_1"), "dir/name.tar_1");
    EXPECT_EQ(FileSystem::stemSuffixed("a/b.json", "_x"), fs::path("a/b_x"));
    EXPECT_EQ(FileSystem::siblingString("a/b.json", "c.bin"), "a/c.bin");
    // With no parent folder the result is the bare name, without a leading slash or "./".
    EXPECT_EQ(FileSystem::sibling("b.json", "c.bin"), fs::path("c.bin"));
}

// GLib's NFC normalisation reads past the end of bytes that are not UTF-8 (a Latin-1 file name, a dropped URL with
// "%E9"): such names, and names with a zero byte, come back as their bytes, and valid text is still composed.
TEST(FileSystem, NamesThatAreNotUtf8StayAsTheirBytes) {
    const std::string latin1 = "r\xE9sum\xE9"; // 72 e9 73 75 6d e9
    // Each entry breaks UTF-8 in its own way, apart from the last, which is valid but holds a zero
    // byte. That one needs its length of 8 spelled out, four letters, two accent bytes, the zero
    // and the "x", because a plain literal would end at the zero.
    const std::string invalid[] = {
        latin1,
        FileSystem::urlDecode("r%E9sum%E9"),
        "\xE2\x82",                        // cut short at the end
        "a\x80",                           // a lone continuation byte
        "\xC0\xAF",                        // overlong "/"
        "\xED\xA0\x80",                    // a surrogate
        "\xF4\x90\x80\x80",                // beyond U+10FFFF
        "Cafe\xCC\x81\xE9",                // decomposed text before a Latin-1 byte: not composed either
        std::string("Cafe\xCC\x81\0x", 8), // a zero byte inside
    };
    for (const std::string& text : invalid) {
        // The texts are printed in escaped form, because the raw bytes could not be read in a test
        // report.
        EXPECT_EQ(FileSystem::normalizeUTF8(text), text) << ::testing::PrintToString(text);
        // The same again by way of a path, which must keep the bytes too.
        EXPECT_EQ(FileSystem::toUTF8String(FileSystem::toPath(text)), text) << ::testing::PrintToString(text);
    }
    EXPECT_EQ(FileSystem::urlDecode("r%E9sum%E9"), latin1);
    EXPECT_EQ(FileSystem::normalizeUTF8("Cafe\xCC\x81"), "Caf\xC3\xA9");
    EXPECT_EQ(FileSystem::normalizeUTF8(""), "");
    EXPECT_EQ(FileSystem::extension("x/" + latin1 + ".GL\xE9"), ".GL\xE9");
    // The ASCII letters are still lowered; only the byte that is not UTF-8 stays as it is.
    EXPECT_EQ(FileSystem::lowerExtension("x/" + latin1 + ".GL\xE9"), "gl\xE9");

    // A folder holding a Latin-1 name: every look-up by NFC form passes over it.
    ScratchFolder dir;
    writeFile(dir / latin1, "x");
    // Stored decomposed and asked for composed below, so the file is found only by comparing the
    // NFC forms of the names in the folder.
    writeFile(dir / "Cafe\xCC\x81.glb", "y");
    EXPECT_EQ(FileSystem::findOnDisk(dir / latin1), dir / latin1);
    EXPECT_EQ(FileSystem::findOnDisk(dir / "Caf\xC3\xA9.glb"), dir / "Cafe\xCC\x81.glb");
    // When nothing matches, the path comes back as it was asked for, so a caller still has a name
    // to report or to create.
    EXPECT_EQ(FileSystem::findOnDisk(dir / "missing"), dir / "missing");
    EXPECT_EQ(FileSystem::findOnDisk(dir / "missing\xE9"), dir / "missing\xE9");
}

TEST(FileSystem, ResolveAndRelative) {
    ScratchFolder dir;
    fs::create_directories(dir / "project/assets");
    // The scratch folder may be reached through a link. The current directory is reported with
    // links resolved, so the expected paths have to start from the real location as well.
    const fs::path root = fs::canonical(dir.path());
    // The file x.glb is never made: resolving cleans up the path without asking that its end
    // exists.
    EXPECT_EQ(FileSystem::resolve("assets/../assets/x.glb", root / "project"), root / "project/assets/x.glb");
    // An absolute path ignores the base but still loses its "." parts.
    EXPECT_EQ(FileSystem::resolveString("/abs/./y", root), "/abs/y");
    EXPECT_EQ(FileSystem::relative(root / "project/assets/x.glb", root / "project"), fs::path("assets/x.glb"));
    // Two steps up, out of "assets" and out of "project", before going down into "other".
    EXPECT_EQ(FileSystem::relativeString(root / "other/z", root / "project/assets"), "../../other/z");

    // Without a base: the current directory at the time of the call.
    const fs::path before = fs::current_path();
    fs::current_path(root / "project");
    EXPECT_EQ(FileSystem::absolute("assets/x.glb"), (root / "project/assets/x.glb").string());
    EXPECT_EQ(FileSystem::resolve("assets"), root / "project/assets");
    EXPECT_EQ(FileSystem::relative(root / "project/assets/x.glb"), fs::path("assets/x.glb"));
    // The current directory belongs to the whole process, so it is put back before the scratch
    // folder goes out of scope.
    fs::current_path(before);
}

TEST(FileSystem, FindResourcePrefersTheProgramsOwnFiles) {
    const fs::path exeDir = TulmStudio_GetExecutableDirectory();
    ASSERT_FALSE(exeDir.empty());
    // The process id keeps two runs of the tests at the same time from removing each other's
    // files, since these lie beside the executable and not in a scratch folder.
    const std::string name = "find-resource-" + std::to_string(::getpid()) + ".lang";
    const fs::path beside = exeDir / name;
    const fs::path share = exeDir / "../share/velmora" / name;
    ScratchFolder cwd;
    const fs::path before = fs::current_path();
    fs::current_path(cwd.path());
    fs::create_directories(share.parent_path());
    // Each copy holds the name of its place. This one, in the current directory, stays there
    // throughout, so the empty answer below shows that it is not used.
    writeFile(cwd / name, "cwd");
    writeFile(share, "share");
    writeFile(beside, "beside");

    // With all three copies present the one beside the executable wins; taking it away uncovers
    // the one under share.
    EXPECT_EQ(FileSystem::findResource(name), beside.string());
    fs::remove(beside);
    EXPECT_EQ(FileSystem::findResource(name), share.string());
    // The owner-read rule applies: an unreadable candidate is passed over.
    fs::permissions(share, fs::perms::owner_write);
    {
        EXPECT_EQ(FileSystem::findResource(name), "");
        // With this variable set the current directory counts as well, and the answer is the bare
        // name instead of a full path.
        ScopedEnv developer("VELMORA_DEVELOPER", "1");
        EXPECT_EQ(FileSystem::findResource(name), name);
    }
    // Removing a file needs rights on its folder, not on the file, so the missing read bit is no
    // obstacle.
    fs::remove(share);
    std::error_code ec;
    // remove() deletes a folder only when it is empty. With the error code, a folder that holds
    // other files simply stays and nothing is thrown.
    fs::remove(share.parent_path(), ec);
    fs::remove(share.parent_path().parent_path(), ec);
    fs::current_path(before);
    EXPECT_EQ(FileSystem::findResource(""), "");
}

TEST(FileSystem, ChecksumEqualsZlibOverManyChunks) {
    ScratchFolder dir;
    // A fixed seed, so every run checks the same bytes and a failure can be repeated.
    std::mt19937 rng(7);
    // 13,522 bytes: three full chunks of 4,096 and a partial one, so the last read comes up short.
    std::string bytes(3 * 4096 + 1234, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(rng());
    }
    writeFile(dir / "asset.bin", bytes);
    // The reference value: zlib's CRC-32 over the first n bytes in a single call.
    auto zlib = [&](size_t n) {
        return static_cast<uint64_t>(::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n)));
    };
    // Starts as true, so the call has to clear it on success.
    bool failed = true;
    EXPECT_EQ(FileSystem::checksum(dir / "asset.bin", UINT64_MAX, &failed), zlib(bytes.size()));
    EXPECT_FALSE(failed);
    EXPECT_EQ(FileSystem::checksum(dir / "asset.bin"), zlib(bytes.size()));
    // The limit counts whole chunks (5,000 bytes reads two), whatever size the reads have.
    for (const uint64_t limit :
         {uint64_t(0), uint64_t(1), uint64_t(4095), uint64_t(4096), uint64_t(4097), uint64_t(5000), uint64_t(3 * 4096),
          uint64_t(3 * 4096 + 1), uint64_t(1) << 40, UINT64_MAX - 1}) {
        // Rounds the limit up to whole chunks: 5,000 gives 9,095 / 4,096 = 2 chunks, or 8,192
        // bytes, and 0 stays 0. Near the top of the range adding 4,095 would wrap round to a small
        // number, so there the limit becomes the maximum.
        const uint64_t whole = limit > UINT64_MAX - 4095 ? UINT64_MAX : (limit + 4095) / 4096 * 4096;
        EXPECT_EQ(FileSystem::checksum(dir / "asset.bin", limit, &failed),
                  zlib(size_t(std::min<uint64_t>(whole, bytes.size()))))
            << limit;
        EXPECT_FALSE(failed);
    }
    EXPECT_EQ(FileSystem::fileSize(dir / "asset.bin"), bytes.size());

    // Empty and unreadable both give 0; the flag tells them apart.
    writeFile(dir / "empty.bin", "");
    EXPECT_EQ(FileSystem::checksum(dir / "empty.bin", UINT64_MAX, &failed), 0u);
    EXPECT_FALSE(failed);
    EXPECT_EQ(FileSystem::checksum(dir / "missing.bin", UINT64_MAX, &failed), 0u);
    EXPECT_TRUE(failed);
    // A folder has no bytes to sum up and counts as a failure.
    EXPECT_EQ(FileSystem::checksum(dir.path(), UINT64_MAX, &failed), 0u);
    EXPECT_TRUE(failed);
    // A missing file has size 0, with no flag to tell it from an empty one.
    EXPECT_EQ(FileSystem::fileSize(dir / "missing.bin"), 0u);
}

TEST(FileSystem, ChecksumRefusesFifosAndDevicesAtOnce) {
    ScratchFolder dir;
    // Nobody writes to the FIFO: a blocking open or read would wait for ever.
    const fs::path fifo = dir / "pipe.glb";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(FileSystem::isFile(fifo)) << "the existence rule lets pipes pass";
    EXPECT_FALSE(FileSystem::isRegularFile(fifo));
    // Three ways to go wrong: the pipe would block, /dev/zero would never end, and /dev/null would
    // pass for an empty file. Each must give 0 with the flag raised.
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), fs::path("/dev/null")}) {
        bool failed = false;
        EXPECT_EQ(FileSystem::checksum(path, UINT64_MAX, &failed), 0u) << path;
        EXPECT_TRUE(failed) << path;
    }
    writeFile(dir / "plain.bin", "x");
    EXPECT_TRUE(FileSystem::isRegularFile(dir / "plain.bin"));
    EXPECT_FALSE(FileSystem::isRegularFile(dir.path()));
}

TEST(FileSystem, UrlEncodeKeepsExactlyTheUnreservedSet) {
    // RFC 3986 section 2.3: unreserved = ALPHA / DIGIT / "-" / "." / "_" / "~"; everything else is percent-encoded.
    const std::string unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    // Every byte value is tried, so the set is checked in both directions: what is kept and what
    // is encoded.
    for (int b = 0; b < 256; ++b) {
        // Built from a count and a character, because a C string could not hold the zero byte.
        const std::string one(1, static_cast<char>(b));
        const std::string encoded = FileSystem::urlEncode(one);
        if (unreserved.find(static_cast<char>(b)) != std::string::npos && b != 0) {
            EXPECT_EQ(encoded, one) << b;
        } else {
            // Room for the percent sign, two digits and the closing zero.
            char expected[4];
            // The digits are lower case. b is an int from 0 to 255, so high bytes do not print
            // with the extra digits a negative char would bring.
            std::snprintf(expected, sizeof(expected), "%%%02x", b);
            EXPECT_EQ(encoded, expected) << b;
        }
        EXPECT_EQ(FileSystem::urlDecode(encoded), one) << b;
    }
    EXPECT_EQ(FileSystem::urlEncode("a-b_c.d~e"), "a-b_c.d~e");
    // The slash is encoded too, so this suits a single part of a URL and not a whole path. A
    // character beyond ASCII is encoded byte by byte.
    EXPECT_EQ(FileSystem::urlEncode("a b/\xC3\xA9"), "a%20b%2f%c3%a9");
}

TEST(FileSystem, UrlDecodeOnlyDecodesCompletePairs) {
    // A percent sign counts only with two hex digits after it; otherwise it stays and reading goes
    // on with the next character. So "%%41" keeps the first sign and decodes "%41" to "A", and in
    // "%+1" the plus still becomes a space.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a+b", "a b"}, {"%2F%2f", "//"}, {"%c3%A9", "\xC3\xA9"}, {"%4G", "%4G"},
        {"%G4", "%G4"}, {"100%", "100%"}, {"%a", "%a"},           {"%%41", "%A"},
        {"", ""},       {"x%20", "x "},   {"%+1", "% 1"},         {"% 1", "% 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileSystem::urlDecode(c.in), c.out) << c.in;
    }
}

TEST(FileSystem, FindOnDiskMapsAnNfcPathToTheStoredName) {
    ScratchFolder dir;
    // The folder's name is stored decomposed as well as the file's, so the look-up has to match
    // each part of the path and not just the last.
    fs::create_directory(dir / "Re\xCC\x81sume\xCC\x81");
    writeFile(dir / "Re\xCC\x81sume\xCC\x81/Cafe\xCC\x81.glb", "x");
    const fs::path stored = dir / "Re\xCC\x81sume\xCC\x81/Cafe\xCC\x81.glb";
    const fs::path precomposed = FileSystem::toUTF8String(stored);
    // Guards the test itself: if composing changed nothing, the look-ups below would prove
    // nothing.
    ASSERT_NE(precomposed, stored);
    // The file system compares names by their bytes, so the composed path does not open the stored
    // file. This is what makes findOnDisk necessary.
    EXPECT_FALSE(fs::exists(precomposed));
    EXPECT_EQ(FileSystem::findOnDisk(precomposed), stored);
    EXPECT_EQ(FileSystem::findOnDisk(stored), stored);
    EXPECT_EQ(FileSystem::findOnDisk(dir / "nothing/here"), dir / "nothing/here");
}
